/*
 * Builds mail messages, mailboxes and nested archives, and checks the text that extract::Text
 * returns for them. Small encoders produce the charset, base64 and quoted forms; the multipart
 * helpers assemble them into messages, which go to a temporary directory because the reader takes
 * a path. The expected text has the decoded header lines first, then the body, then the name of an
 * attachment followed by its text where it is read. Two fixtures are compared in full, while most
 * built messages are searched for the parts that must or must not appear.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "test_util.h"
#include "zip_builder.h"

using testutil::TempDir;

namespace {

// Converts UTF-8 to the named charset. It throws when the charset is unknown or cannot hold a
// character, so a badly chosen test string stops the test instead of producing a damaged mail.
std::string encodeAs(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(charset);
  // Four bytes of output for each input byte, and 8 to spare, leave room for the charsets used
  // here; the unused end is cut off below.
  std::string out(utf8.size() * 4 + 8, '\0');
  // iconv takes a pointer to non-const input although it does not write to it.
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  // Closed before the result is checked, so the descriptor is released on the throwing path too.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error(std::string("iconv to ") + charset);
  // outLeft is what iconv left unused, so the difference is the length written.
  out.resize(out.size() - outLeft);
  return out;
}

std::string base64(std::string_view in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Takes whole groups of three bytes and leaves i at the 0, 1 or 2 bytes that remain.
  for (; i + 2 < in.size(); i += 3) {
    // Without the casts a byte above 0x7F would be sign-extended where char is signed and spoil
    // the bits of its neighbours.
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  // One byte left fills two characters and two pads: "a" is 0x61 and gives "YQ==". Two bytes left
  // fill three characters and one pad.
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

// Base64 in lines of 76, as mail programs write it.
std::string base64Lines(std::string_view in) {
  const std::string b = base64(in);
  std::string out;
  // substr stops at the end of the string, so the last line may be shorter; empty input gives no
  // line at all.
  for (size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
  return out;
}

// Works on bytes, not characters: é in UTF-8 becomes =C3=A9.
std::string qEncode(std::string_view in) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : in) {
    // An underscore stands for a space in this encoding, so a real one is escaped, as are the "="
    // and "?" that delimit encoded words. Spaces are written as =20.
    if (c > 0x20 && c < 0x7F && c != '=' && c != '?' && c != '_') {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Converts to the charset first and encodes the bytes afterwards. Any value of how other than 'B'
// gets the Q form. The whole text goes into one encoded word, however long it is.
std::string encodedWord(const std::string& utf8, const char* charset, char how) {
  const std::string bytes = std::string(charset) == "UTF-8" ? utf8 : encodeAs(utf8, charset);
  return std::string("=?") + charset + "?" + how + "?" + (how == 'B' ? base64(bytes) : qEncode(bytes)) + "?=";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MailText, EncodedHeadersInEveryChineseCharset) {
  TempDir dir;
  struct Case {
    const char* charset;
    // 㐀 is outside GBK, so the GB18030 case needs more than a GBK table.
    const char* subject;  // UTF-8; the charset must hold it
    const char* name;
  } cases[] = {
      {"GBK", "关于合同的报价", "张三"},
      {"GB2312", "会议纪要与通知", "李四"},
      {"GB18030", "发票㐀汇总", "王五"},
      {"BIG5", "繁體中文報價單", "陳大文"},
      {"UTF-8", "统一编码主题 ünïcode", "赵六"},
  };
  for (const auto& c : cases) {
    // Each charset is tried with both header encodings; the body is base64 in the same charset
    // either way.
    for (char how : {'B', 'Q'}) {
      const std::string mail =
          "From: " + encodedWord(c.name, c.charset, how) + " <sender@example.cn>\r\n"
          "To: " + encodedWord("收件人", c.charset, how) +
          " <to@example.cn>\r\n"
          "Cc: copy@example.cn\r\n"
          "Subject: " + encodedWord(c.subject, c.charset, how) + "\r\n"
          "Date: Tue, 01 Jul 2025 09:30:00 +0800\r\n"
          "MIME-Version: 1.0\r\n"
          "Content-Type: text/plain; charset=" + c.charset + "\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n" +
          base64Lines(std::string(c.charset) == "UTF-8" ? std::string(c.subject) + " 正文"
                                                        : encodeAs(std::string(c.subject) + " 正文", c.charset)) +
          "\r\n";
      // Charset and encoding make up the file name, so the mails do not overwrite one another.
      const std::string path = dir.write(std::string(c.charset) + how + ".eml", mail);
      auto t = extract::Text(path);
      ASSERT_TRUE(t) << c.charset << how << ": " << t.error().message;
      const std::string what = std::string(c.charset) + " " + how + ":\n" + *t;
      EXPECT_TRUE(has(*t, std::string("From: ") + c.name + " <sender@example.cn>\n")) << what;
      EXPECT_TRUE(has(*t, "To: 收件人 <to@example.cn>\n")) << what;
      EXPECT_TRUE(has(*t, "Cc: copy@example.cn\n")) << what;
      EXPECT_TRUE(has(*t, std::string("Subject: ") + c.subject + "\n")) << what;
      EXPECT_TRUE(has(*t, "Date: Tue, 01 Jul 2025 09:30:00 +0800\n")) << what;
      EXPECT_TRUE(has(*t, std::string(c.subject) + " 正文\n")) << what;
      // A leftover "=?" would mean that an encoded word came through undecoded.
      EXPECT_FALSE(has(*t, "=?")) << what;
    }
  }
}

// Mail programs label GBK text "gb2312": the characters GB2312 lacks (镕)
// are read all the same, in the headers and in the body.
TEST(MailText, Gb2312LabelOverGbkText) {
  TempDir dir;
  const std::string gbk = encodeAs("朱镕基文集", "GBK");
  // The header carries the GBK bytes in base64, while the body has them raw with no transfer
  // encoding, so both paths meet the same wrong label.
  const std::string mail = "Subject: =?gb2312?B?" + base64(gbk) + "?=\r\nContent-Type: text/plain; charset=gb2312\r\n\r\n" +
                           gbk + "\r\n";
  auto t = extract::Text(dir.write("gbk.eml", mail));
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(*t, "Subject: 朱镕基文集\n朱镕基文集\n");
}

// A multipart message: the parts given, each a header block and a body.
std::string multipart(const std::string& headers, const std::string& type,
                      const std::vector<std::string>& parts, const std::string& boundary = "BOUNDARY") {
  // The sentence after the headers is the preamble, which belongs to no part. The caller's headers
  // must end in a line break, because the MIME lines are joined straight on.
  std::string m = headers + "MIME-Version: 1.0\r\nContent-Type: multipart/" + type + "; boundary=\"" + boundary +
                  "\"\r\n\r\nThis is a multi-part message.\r\n";
  for (const auto& p : parts) m += "--" + boundary + "\r\n" + p + "\r\n";
  // The boundary with two more dashes at its end closes the message.
  return m + "--" + boundary + "--\r\n";
}

// The name is given twice, as the type's name and as the disposition's filename, in raw UTF-8
// without encoding.
std::string attachmentPart(const std::string& name, const std::string& type, const std::string& bytes) {
  return "Content-Type: " + type + "; name=\"" + name + "\"\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(bytes);
}

// One text body and one attachment. Nested mails can share the default boundary, since the inner
// one is base64, which has no dash and so cannot form a boundary line.
std::string multipartMail(const std::string& body, const std::string& name, const std::string& bytes) {
  return multipart("From: a@example.cn\r\nSubject: s\r\n", "mixed",
                   {"Content-Type: text/plain\r\n\r\n" + body,
                    attachmentPart(name, "application/octet-stream", bytes)});
}

TEST(MailText, BodyPartsAndAttachments) {
  TempDir dir;
  // The smallest document the test needs, a zip with a single member; its bytes are read back to
  // become an attachment.
  const std::string docx = dir.file("make.docx");
  testutil::writeZip(docx, {{"word/document.xml",
                             "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>附件正文 alpha</w:t></w:r></w:p>"
                             "</w:body></w:document>"}});
  const std::string headers = "From: a@example.cn\r\nSubject: parts\r\n";
  // The same message as plain text and as HTML; only the plain form is expected in the result.
  const std::string alternative = multipart(
      "", "alternative",
      {"Content-Type: text/plain; charset=utf-8\r\n\r\nplain bravo body",
       "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>html charlie body</p></body></html>"},
      "ALT");
  struct Case {
    const char* name;
    std::string mail;
    // Strings in want may span several lines to pin what is adjacent. With
    // "photo.jpg\nnotes.txt\n" neither the picture's bytes nor any trace of setup.exe, which is
    // attached between the two, can appear there.
    std::vector<std::string> want, wantNot;
  } cases[] = {
      {"alternative.eml", headers + alternative, {"plain bravo body"}, {"charlie"}},
      {"html-only.eml",
       headers + "Content-Type: text/html; charset=gbk\r\n\r\n" + encodeAs("<p>网页 delta</p><style>p{x}</style>", "GBK"),
       {"网页 delta"},
       {"<p>", "p{x}"}},
      {"attachments.eml",
       multipart(headers, "mixed",
                 {"Content-Type: text/plain; charset=utf-8\r\n\r\necho body text",
                  attachmentPart("报告.docx", "application/octet-stream", testutil::readFile(docx)),
                  attachmentPart("photo.jpg", "image/jpeg", "foxtrot not a picture"),
                  attachmentPart("setup.exe", "application/octet-stream", "hotel program"),
                  attachmentPart("notes.txt", "text/plain", "golf attached notes")}),
       // A picture gives its name only: its text comes from recognition,
       // which reads files, not attachments.
       {"echo body text\n", "报告.docx\n附件正文 alpha\n", "photo.jpg\nnotes.txt\ngolf attached notes\n"},
       {"foxtrot", "setup.exe", "hotel"}},
      {"forwarded.eml",
       multipart(headers, "mixed",
                 {"Content-Type: text/plain\r\n\r\nhotel outer",
                  "Content-Type: message/rfc822\r\n\r\nFrom: inner@example.cn\r\nSubject: inner india\r\n\r\n"
                  "inner juliet body"}),
       {"hotel outer\n", "From: inner@example.cn\nSubject: inner india\ninner juliet body\n"},
       {}},
      // The RTF reader passes bytes through as they are: an attachment's
      // bytes that are no UTF-8 come out as U+FFFD.
      {"rtf-bytes.eml",
       multipart(headers, "mixed",
                 {"Content-Type: text/plain\r\n\r\nkilo body",
                  attachmentPart("raw.rtf", "application/rtf", "{\\rtf1 lima \xFF\xFE mike}")}),
       {"raw.rtf\nlima \uFFFD\uFFFD mike\n"},
       {}},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write(c.name, c.mail);
    auto t = extract::Text(path);
    ASSERT_TRUE(t) << c.name << ": " << t.error().message;
    // Checked for every case because attachments may bring in bytes that are not UTF-8, as the RTF
    // case does.
    EXPECT_TRUE(common::validUtf8(*t)) << c.name;
    for (const auto& w : c.want) EXPECT_TRUE(has(*t, w)) << c.name << " lacks " << w << ":\n" << *t;
    for (const auto& w : c.wantNot) EXPECT_FALSE(has(*t, w)) << c.name << " has " << w << ":\n" << *t;
  }
}

// Mail written by Python's email package: GBK subject, RFC 2231 file name
// in GBK, alternatives, an attachment read and a picture named only.
TEST(MailText, FixtureQuotation) {
  auto t = extract::Text(testutil::fixture("mail/quotation.eml"));
  ASSERT_TRUE(t) << t.error().message;
  // Compared in full, so the order is fixed as well: headers, body, then each attachment's name.
  // The picture adds nothing below its name.
  EXPECT_EQ(*t,
            "From: 王经理 <wang@example.cn>\n"
            "To: 采购部 <buy@example.cn>\n"
            "Cc: archive@example.cn\n"
            "Subject: 关于服务器采购的报价单\n"
            "Date: Tue, 01 Jul 2025 09:30:00 +0800\n"
            "您好，附件是报价单 mail-whiskey，请查收。\n"
            "报价明细.txt\n"
            "服务器 3 台 mail-victor\n"
            "logo.png\n");
  auto box = extract::Text(testutil::fixture("mail/box.mbox"));
  ASSERT_TRUE(box) << box.error().message;
  // Each message starts with its own header lines and no separator is added between messages.
  EXPECT_EQ(*box,
            "From: sender@example.cn\nSubject: 第一封 mail-tango\nDate: Tue, 01 Jul 2025 09:30:00 +0800\n第一封正文\n"
            "From: sender@example.cn\nSubject: 第二封 mail-sierra\nDate: Tue, 01 Jul 2025 09:30:00 +0800\n第二封正文\n"
            "From: sender@example.cn\nSubject: 繁體 mail-romeo\nDate: Tue, 01 Jul 2025 09:30:00 +0800\n繁體中文正文\n");
}

TEST(MailText, MailboxMessagesInOrder) {
  TempDir dir;
  std::string mbox;
  for (const char* s : {"first kilo", "second lima", "third mike"}) {
    // Each message opens with an envelope line and ends with a blank line. Its body also holds a
    // line starting with "From " directly below other text, which resembles an envelope line but
    // has no blank line before it.
    mbox += std::string("From sender@example.cn Tue Jul  1 09:30:00 2025\n") + "From: sender@example.cn\nSubject: " + s +
            "\n\nbody of " + s + "\nFrom the start of a line, quoted\n\n";
  }
  const std::string path = dir.write("box.mbox", mbox);
  auto t = extract::Text(path);
  ASSERT_TRUE(t) << t.error().message;
  const size_t a = t->find("Subject: first kilo"), b = t->find("Subject: second lima"),
               c = t->find("Subject: third mike");
  // These must come before the comparisons: npos is the largest value, so a missing third subject
  // would still pass as coming after the second.
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_TRUE(has(*t, "body of third mike"));
}

// Mail and archives inside each other: the parts handed on are read four
// deep, the mail at the fifth level still (its own body is its text), the
// archive it carries no more.
TEST(MailText, PartsInsidePartsStopFourDeep) {
  TempDir dir;
  std::string inner, name;
  // Built from the inside out: level 6 is the innermost archive and level 1 the mail that is
  // opened. Odd levels are mails, even ones archives, and each holds the level below it.
  for (int level = 6; level >= 1; --level) {
    const std::string n = std::to_string(level);
    const std::string file = "l" + n + (level % 2 ? ".eml" : ".zip");
    if (level % 2) {
      dir.write(file, multipartMail("level " + n + " body", name, inner));
    } else {
      testutil::ZipEntries entries{{"here.txt", "level " + n + " member"}};
      // Level 6 has nothing to carry, so its archive holds just here.txt.
      if (!inner.empty()) entries.emplace_back(name, inner);
      testutil::writeZip(dir.file(file), entries);
    }
    // The finished file's bytes and name become the attachment or member of the next level out.
    inner = testutil::readFile(dir.file(file));
    name = file;
  }
  auto t = extract::Text(dir.file("l1.eml"));
  ASSERT_TRUE(t) << t.error().message;
  // Levels 2 to 5 are the four handed on from the opened mail. Level 5 is a mail whose body is
  // read, while the archive attached to it is level 6.
  for (const char* level : {"level 1 body", "level 2 member", "level 3 body", "level 4 member", "level 5 body"}) {
    EXPECT_TRUE(has(*t, level)) << level << ":\n" << *t;
  }
  EXPECT_FALSE(has(*t, "level 6")) << *t;
}

TEST(MailText, HostileMessagesStayBounded) {
  TempDir dir;
  // Parts nested a thousand deep: the text near the top is read, and the
  // reader returns.
  std::string mail = "From: a@example.cn\r\nSubject: deep november\r\nMIME-Version: 1.0\r\n";
  std::string tail;
  for (int i = 0; i < 1000; ++i) {
    mail += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) +
            "\r\n";
    // Closing lines are put in front, so the innermost boundary closes first. Each boundary has
    // its own number because these parts are nested without encoding.
    tail = "\r\n--b" + std::to_string(i) + "--\r\n" + tail;
  }
  mail += "Content-Type: text/plain\r\n\r\ndeepest oscar" + tail;
  const std::string path = dir.write("deep.eml", mail);
  auto t = extract::Text(path);
  ASSERT_TRUE(t) << t.error().message;
  // Asks only for the subject; how deep the reader goes is left open, so deepest oscar is not
  // checked either way.
  EXPECT_TRUE(has(*t, "Subject: deep november"));
  EXPECT_TRUE(common::validUtf8(*t));
  // Bytes that are no mail still give a valid text or an error, never a fault.
  for (const std::string& junk : {std::string("\x00\xFF\xFE garbage", 12), std::string(), std::string("From \n\n")}) {
    // The first string is built with an explicit length because it begins with a zero byte, which
    // would otherwise end it at once. The others are an empty file and a bare envelope start.
    const std::string p = dir.write("junk.eml", junk);
    auto r = extract::Text(p);
    // Both outcomes are accepted; what is ruled out is invalid UTF-8 and an error that reports a
    // panic in the extractor.
    if (r) {
      EXPECT_TRUE(common::validUtf8(*r));
    } else {
      EXPECT_FALSE(r.error().message.starts_with("extract panic"));
    }
  }
}

}  // namespace
