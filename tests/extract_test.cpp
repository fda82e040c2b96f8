/*
 * Checks how bytes and files become UTF-8 text: charset detection, markup and RTF stripping, the
 * harvest of strings from binary data, and the table that picks readers by extension. decodeCases
 * feeds both the whole-buffer and the piecewise decoding tests, so a case added there must hold
 * for both. The dispatch tests hand extract::textWith a Readers table of small functions that
 * return their own name, fail or throw, and the text that comes back tells which one answered. The
 * limit tests set a byte limit against files written to a TempDir, some of which grow while they
 * are being read.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/binary_strings.h"
#include "extract/decode.h"
#include "extract/markup.h"
#include "extract/text.h"
#include "test_util.h"

using testutil::fixture;
using testutil::TempDir;

namespace {

// The five plain-text fixtures must all decode to exactly this, final newline included, so
// changing it means changing them too.
const std::string kSample = "合同编号 A-1024：价格 300 元\n第二行 Hello\n";

// utf8 in another charset, through the system's converter.
std::string encodeAs(const char* charset, std::string_view utf8) {
  // iconv_open takes the target charset first and the source second.
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  // Four output bytes for each input byte, plus 8, is more than the charsets used here need, so
  // the single iconv call does not run out of room.
  std::string out(utf8.size() * 4 + 8, '\0');
  // iconv wants a non-const input pointer although it only reads through it.
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  // A character the charset cannot hold makes iconv return -1, so an impossible case shows up here
  // and not as a puzzling decoder failure.
  EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &dstLeft), static_cast<size_t>(-1)) << charset << ": " << utf8;
  iconv_close(cd);
  // iconv lowers dstLeft by what it wrote. For "中文" to GBK the buffer is 6 * 4 + 8 = 32 bytes, 28
  // stay free, and the result is cut to 4.
  out.resize(out.size() - dstLeft);
  return out;
}

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// in is raw bytes and may contain NULs; want is UTF-8. name only labels failures.
struct DecodeCase {
  std::string name;
  std::string in;
  std::string want;
};

// Inputs with a NUL are built with an explicit length, because a plain literal would end at the
// NUL. Some literals are split in two because a \x escape swallows all hex digits after it: "\xFE"
// followed by "A" has to stay apart.
std::vector<DecodeCase> decodeCases() {
  // Fifty lines with 11 Chinese characters or full-width marks each make 550 valid multi-byte
  // sequences, so the one or two bad bytes added below are a tiny share.
  std::string zhLines;
  for (int i = 1; i <= 50; ++i) {
    zhLines += "第" + std::to_string(i) + "行：中文全文搜索测试\n";
  }
  const std::string longZh = repeated("合同编号 A-1024：价格 300 元\n第二行 Hello\n", 40);
  // Encoded below both as GBK and as Big5. The decoder has to tell the two apart from the bytes
  // alone and return the same text.
  const std::string big5 = "繁體中文測試，這是一個句子。我們今天去學校上課。";
  // In Latin-1 the bytes of "ül" are FC 6C, which is also a well-formed GBK pair. Validity alone
  // therefore cannot settle the charset, and this case fails if GBK is accepted just because it
  // parses.
  const std::string german = "Sehr geehrter Herr Müller, vielen Dank für Ihre Bestellung. Grüße aus München.";
  // Two rows worked through: the units D83D DE00 combine to 0x10000 + (0x3D << 10) + 0x200 =
  // U+1F600, which is F0 9F 98 80 in UTF-8. In the mixed row, "é" is C3 A9 in UTF-8, and once the
  // whole input is judged to be GBK those two bytes read as "茅".
  return {
      {"utf16le bom", std::string("\xFF\xFE" "A\0B\0", 6), "AB"},
      {"utf16be bom", std::string("\xFE\xFF\0A\0B", 6), "AB"},
      {"odd trailing byte dropped", std::string("\xFF\xFE\x41\x00\x42", 5), "A"},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"unpaired surrogate", std::string("\xFF\xFE\x3D\xD8\x41\x00", 6), "\xEF\xBF\xBD" "A"},
      {"utf16le chinese", "\xFF\xFE" + encodeAs("UTF-16LE", "中文 text"), "中文 text"},
      {"utf16be chinese", "\xFE\xFF" + encodeAs("UTF-16BE", "中文 text"), "中文 text"},
      {"utf8 bom only", "\xEF\xBB\xBF", ""},
      {"utf8 bom dropped", "\xEF\xBB\xBF" "中文", "中文"},
      {"valid utf8 unchanged", "中文 abc", "中文 abc"},
      {"gbk", "\xD6\xD0\xCE\xC4", "中文"},
      {"neither utf8 nor gbk", "ab\xFF\xFF" "cd", "ab\xEF\xBF\xBD\xEF\xBF\xBD" "cd"},
      {"empty", "", ""},
      // One bad byte among many Chinese characters: a damaged UTF-8 file.
      {"mostly utf8", zhLines + "caf\xE9\n", zhLines + "caf\uFFFD\n"},
      {"mostly utf8, two bad bytes", "\xFF" + zhLines + "\xC3(\n", "\uFFFD" + zhLines + "\uFFFD(\n"},
      // As many bad bytes as good characters: not UTF-8.
      {"utf8 and gbk mixed", "café" + encodeAs("GBK", "合同编号"), "caf茅合同编号"},
      {"latin-1 short", "Herr M\xFCller", "Herr Müller"},
      {"latin-1 german", encodeAs("ISO-8859-1", german), german},
      {"latin-1 french", encodeAs("ISO-8859-1", "Le café est très bon à Paris."),
       "Le café est très bon à Paris."},
      {"latin-1 one byte", "caf\xE9", "café"},
      {"windows-1252 quotes", encodeAs("CP1252", "He said “hello” – it’s €5 or ‰."),
       "He said “hello” – it’s €5 or ‰."},
      {"windows-1252 short", "\x93hi\x94", "“hi”"},
      {"gbk short", encodeAs("GBK", "你好"), "你好"},
      {"gbk among ascii", encodeAs("GBK", "Total: 合同 300"), "Total: 合同 300"},
      {"gbk line with ascii", encodeAs("GBK", "合同编号 A-1024：价格 300 元"),
       "合同编号 A-1024：价格 300 元"},
      {"gbk short beyond gb2312", encodeAs("GBK", "朱镕基"), "朱镕基"},
      {"gbk traditional", encodeAs("GBK", big5), big5},
      {"gbk long", encodeAs("GBK", longZh), longZh},
      {"gbk after a utf-8 mark", "\xEF\xBB\xBF" + encodeAs("GBK", "中文"), "中文"},
      {"gb18030 four-byte", encodeAs("GB18030", "中文全文𠀀搜索😀"), "中文全文𠀀搜索😀"},
      {"big5", encodeAs("BIG5", big5), big5},
      {"big5 long", encodeAs("BIG5", repeated(big5 + "\n", 30)), repeated(big5 + "\n", 30)},
      {"nul utf8", std::string("before\0after", 12), "before after"},
      {"nul utf16", std::string("\xFF\xFE" "a\0\0\0b\0", 8), "a b"},
      {"nul gbk", std::string("\xD6\xD0\0\xCE\xC4", 5), "中 文"},
      {"nul latin-1", std::string("caf\xE9\0ok", 7), "café ok"},
      {"nul mostly utf8", zhLines + std::string("\0\xE9", 2), zhLines + " \uFFFD"},
  };
}

TEST(DecodeBytes, Cases) {
  for (const auto& c : decodeCases()) {
    std::string got = extract::decodeBytes(c.in);
    EXPECT_EQ(got, c.want) << c.name;
    // Holds for damaged input too: bytes that cannot be decoded must become U+FFFD and not leak
    // through.
    EXPECT_TRUE(common::validUtf8(got)) << c.name;
    // Passing a temporary covers callers that give their buffer away; the result may not differ
    // from the call that keeps it.
    EXPECT_EQ(extract::decodeBytes(std::string(c.in)), c.want) << c.name << " (moved in)";
  }
}

// The decoder of pieces, restarted in the charset it names as its callers
// do, gives what the whole bytes give, however they are cut.
TEST(DecodeBytes, PiecesDecodeAsTheWhole) {
  for (const auto& c : decodeCases()) {
    // The small sizes cut multi-byte characters, surrogate pairs and byte order marks at different
    // places; 100000 is longer than any case and gives a single piece.
    for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, size_t{100000}}) {
      std::string out;
      std::optional<extract::Charset> charset;
      // The first attempt starts without a charset. If the decoder reports notUtf8, the second
      // starts over from the first byte in the charset it named.
      for (int attempt = 0; attempt < 2; ++attempt) {
        extract::PieceDecoder d = charset ? extract::PieceDecoder(*charset) : extract::PieceDecoder();
        // Text from an abandoned first attempt must go, or it would stand in front of the second
        // attempt's output.
        out.clear();
        // There is no loop condition, so an empty input still gets one feed call with last set,
        // which lets the decoder finish.
        for (size_t at = 0;; at += size) {
          // With 5 bytes and size 2 the pieces start at 0, 2 and 4; the third has 4 + 2 >= 5 and
          // is the last, one byte long.
          const bool last = at + size >= c.in.size();
          out += d.feed(std::string_view(c.in).substr(std::min(at, c.in.size()), size), last);
          if (last) break;
        }
        if (!d.notUtf8()) break;
        // Only one restart is allowed: a decoder told its charset must not report notUtf8 again.
        EXPECT_EQ(attempt, 0) << c.name;
        charset = d.charset();
      }
      EXPECT_EQ(out, c.want) << c.name << " in pieces of " << size;
    }
  }
}

// Past the sample the charset is judged from, the bytes are decoded as the
// sample says, and the sample starts at the first byte above 0x7F.
TEST(DecodeBytes, CharsetFromTheSample) {
  const std::string german = encodeAs("ISO-8859-1", "Grüße aus München. ");
  const std::string ascii(20000, 'a');
  // Latin-1 text is reported as Windows1252, which has the same printable characters and adds more
  // in 0x80 to 0x9F.
  EXPECT_EQ(extract::bytesCharset(ascii + german), extract::Charset::Windows1252);
  EXPECT_EQ(extract::bytesCharset(ascii + encodeAs("BIG5", repeated("繁體中文測試，這是一個句子。", 3))),
            extract::Charset::Big5);
  // The GBK part is 9 characters of 2 bytes, 1000 times: 18000 bytes before the first Big5 byte.
  const std::string gbkThenBig5 = repeated(encodeAs("GBK", "中文全文搜索测试。"), 1000) +
                                  repeated(encodeAs("BIG5", "繁體中文測試，這是一個句子。"), 10);
  // GBK is reported as Gb18030, its superset, so four-byte characters decode too.
  EXPECT_EQ(extract::bytesCharset(gbkThenBig5), extract::Charset::Gb18030);
}

TEST(Text, DecodesEveryPlainEncoding) {
  for (const char* f : {"utf8.txt", "utf8-bom.txt", "utf16le.txt", "utf16be.txt", "gbk.txt"}) {
    auto t = extract::Text(fixture(std::string("text/") + f));
    // ASSERT leaves the test here, before the dereference below would touch a result that holds an
    // error.
    ASSERT_TRUE(t) << f << ": " << t.error().message;
    EXPECT_EQ(*t, kSample) << f;
  }
}

TEST(Text, MarkupAndRtfFixtures) {
  struct Case {
    const char* file;
    std::string want;
  };
  const Case cases[] = {
      {"named.html", "标题 a&lt;b \"引号\" 'x' y World"},
      // The HTML parser drops references to no character and, as browsers
      // do, reads one without its ";".
      {"numeric.html", "中文全文 〹 ok"},
      {"zh-libreoffice.rtf",
       "中文全文搜索测试 第二段：合同编号 A-1024，价格 ¥300。 Tab 后 Hello World &amp; café"},
      {"gbk-ansicpg936.rtf", "中文测试 ABC"},
  };
  // The comparison is exact, so a stray space or line break left by the markup fails as well.
  for (const auto& c : cases) {
    auto t = extract::Text(fixture(std::string("text/") + c.file));
    ASSERT_TRUE(t) << c.file << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.file;
  }
}

TEST(Text, UnreadableFileGivesSystemError) {
  // The extensions lead to different readers, but a file that cannot be opened must give the same
  // message, worded as "open", path and system error.
  for (const char* name : {"missing.txt", "missing.html", "missing.rtf", "missing.doc"}) {
    auto t = extract::Text(std::string("/nonexistent-dir/") + name);
    ASSERT_FALSE(t) << name;
    EXPECT_EQ(t.error().message,
              std::string("open /nonexistent-dir/") + name + ": No such file or directory");
  }
}

TEST(Text, CapsAtOneMillionCharacters) {
  TempDir dir;
  std::string body;
  // Characters of 1 and 3 bytes alternate, so a cap that counted bytes would cut far too early.
  // The 1,000,001 characters take 500,001 + 1,500,000 = 2,000,001 bytes.
  for (int i = 0; i < 1'000'001; ++i) body += (i % 2) ? "中" : "a";
  auto t = extract::Text(dir.write("big.txt", body));
  ASSERT_TRUE(t);
  EXPECT_EQ(common::countChars(*t), extract::kTextCap);
  // Index 1,000,000 is even, hence a one-byte "a", and dropping one byte drops exactly one
  // character.
  EXPECT_EQ(*t, body.substr(0, body.size() - 1));  // the last char is "a"

  // Exactly at the cap: unchanged.
  std::string exact(1'000'000, 'x');
  auto u = extract::Text(dir.write("exact.txt", exact));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->size(), exact.size());
}

// --- the dispatch table, probed with readers that say who they are ---

common::Result<std::string> say(const char* who) { return std::string(who); }
// Stands for a reader that finds too little text. It is put into the ppt and biff slots as well,
// so its name says nothing about the format under test.
common::Result<std::string> docxShort(const std::string&, int64_t) { return say("doc"); }
common::Result<std::string> docxLong(const std::string&, int64_t) { return say("docx-reader"); }
common::Result<std::string> failing(const std::string&, int64_t) { return common::fail("reader failed"); }
common::Result<std::string> binary(const std::string&, int64_t) { return say("strings-pass"); }
common::Result<std::string> xlsxR(const std::string&, int64_t) { return say("xlsx-reader"); }
common::Result<std::string> pptxR(const std::string&, int64_t) { return say("pptx-reader"); }
common::Result<std::string> epubR(const std::string&, int64_t) { return say("epub-reader"); }
common::Result<std::string> biffR(const std::string&, int64_t) { return say("biff-reader"); }
common::Result<std::string> xlsR(const std::string&, int64_t) { return say("xls-reader"); }
common::Result<std::string> pdfR(const std::string&, int64_t) { return say("pdf-reader"); }
common::Result<std::string> docR(const std::string&, int64_t) { return say("doc-reader"); }
common::Result<std::string> pptR(const std::string&, int64_t) { return say("ppt-reader"); }
common::Result<std::string> odfR(const std::string&, int64_t) { return say("odf-reader"); }
// Throws where the other probes return an error, to reach the path that turns exceptions into
// results.
common::Result<std::string> throwing(const std::string&, int64_t) {
  throw std::out_of_range("index 9 out of range [0:4]");
}

extract::Readers probe() {
  // The order must follow the members of extract::Readers. The functions share one signature, so
  // the compiler would accept two swapped entries. The plain-text reader is not replaced, which is
  // why a .txt file still gives its real content.
  return {docxLong, xlsxR, pptxR, epubR, biffR, xlsR, pdfR, binary, docR, pptR, odfR};
}

TEST(Text, DispatchByLowerCasedExtension) {
  TempDir dir;
  // Whatever the extension, each file holds this, so getting it back means the plain reader ran
  // and none of the probes.
  const std::string plain = "plain file text";
  struct Case {
    const char* name;
    std::string want;
  };
  // Extensions match in any letter case, and the one in "dir.docx/inner" belongs to the folder, so
  // that file counts as having none.
  const Case cases[] = {
      {"a.docx", "docx-reader"}, {"a.DOCX", "docx-reader"}, {"a.Wps", "docx-reader"},
      {"a.xlsx", "xlsx-reader"}, {"a.xlsm", "xlsx-reader"}, {"a.et", "xlsx-reader"},
      {"a.pptx", "pptx-reader"}, {"a.dps", "pptx-reader"},  {"a.epub", "epub-reader"},
      {"a.xls", "biff-reader"},  {"a.PDF", "pdf-reader"},   {"a.doc", "doc-reader"},
      {"a.PPT", "ppt-reader"},   {"a.xlsb", "strings-pass"}, {"a.mobi", "strings-pass"},
      {"a.azw3", "strings-pass"}, {"a.djvu", "strings-pass"}, {"a.mmap", "strings-pass"},
      {"a.odt", "odf-reader"},   {"a.ODS", "odf-reader"},     {"a.odp", "odf-reader"},
      {"a.fodt", "odf-reader"},  {"a.fods", "odf-reader"},    {"a.fodp", "odf-reader"},
      {"a.txt", plain},          {"a.CSV", plain},            {"noext", plain},
      {"dir.docx/inner", plain},
  };
  for (const auto& c : cases) {
    std::string path = dir.write(c.name, plain);
    auto t = extract::textWith(path, probe());
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(*t, c.want) << c.name;
  }
}

TEST(Text, FallbacksOnErrorOrShortText) {
  TempDir dir;
  // r is taken by value, so a run works on its own copy, while the changes made to the outer r
  // between runs add up until it is reset to probe().
  auto run = [&](const char* ext, extract::Readers r) {
    std::string p = dir.write(std::string("x") + ext, "x");
    return extract::textWith(p, r);
  };
  extract::Readers r = probe();

  r.docx = docxShort;  // 3 bytes
  EXPECT_EQ(*run(".docx", r), "doc");            // no fallback row: unchanged
  EXPECT_EQ(*run(".wps", r), "strings-pass");    // short: strings pass
  r.docx = failing;
  // Without a fallback for .docx the reader's own error must reach the caller, whereas the same
  // failure under .wps goes on to the strings pass.
  auto d = run(".docx", r);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "reader failed");
  EXPECT_EQ(*run(".wps", r), "strings-pass");

  r = probe();
  // One reader serves both .et and .xlsx, but only the chain of .et goes on after a failure; the
  // fallback belongs to the extension, not to the reader.
  r.xlsx = failing;
  EXPECT_EQ(*run(".et", r), "strings-pass");
  EXPECT_FALSE(run(".xlsx", r));
  r.pptx = failing;
  EXPECT_EQ(*run(".pptx", r), "strings-pass");
  // The next two extensions reach the strings pass by different ways: .doc because its reader
  // fails, .ppt because its text is only 3 bytes.
  r.doc = failing;
  r.ppt = docxShort;
  EXPECT_EQ(*run(".doc", r), "strings-pass");
  EXPECT_EQ(*run(".ppt", r), "strings-pass");

  // .xls: biff good enough never reaches the fallback reader.
  r = probe();
  EXPECT_EQ(*run(".xls", r), "biff-reader");
  r.biff = failing;
  EXPECT_EQ(*run(".xls", r), "xls-reader");
  r.xls = failing;
  EXPECT_EQ(*run(".xls", r), "strings-pass");
  // With biff, xls and binary all failing, the chain is used up and the error comes through.
  r.binary = failing;
  auto x = run(".xls", r);
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().message, "reader failed");
  // The binary slot is still failing from above. The 3 bytes that biff found are not kept as a
  // last resort: the file ends in an error.
  r.biff = docxShort;  // short biff, failing xls: the strings pass's outcome
  EXPECT_FALSE(run(".xls", r));
}

// A file past the limit is too big for every reader; those that read the
// whole file stop one byte past it, and a file found too big is not handed
// to the next reader of its chain.
TEST(Text, FilesPastTheReadLimitAreTooBig) {
  TempDir dir;
  const std::string body(200, 'x');
  for (const char* name : {"a.txt", "a.rtf", "a.html", "a.xml", "a.doc", "a.ppt", "a.xls",
                           "a.fodt", "a.mobi", "a.docx", "a.pdf", "a.epub"}) {
    const std::string path = dir.write(name, body);
    // 200 bytes against a limit of 199 is one too many; against 200 below it must pass, so the
    // limit is inclusive.
    auto over = extract::Text(path, 199);
    ASSERT_FALSE(over) << name;
    EXPECT_EQ(over.error().code, common::ErrorCode::TooBig) << name;
    auto within = extract::Text(path, 200);
    // A body of "x" is no real document, so some readers may well fail on it; the only failure
    // ruled out is TooBig. error() is evaluated only when there is no text.
    EXPECT_TRUE(within || within.error().code != common::ErrorCode::TooBig) << name;
  }
}

// The file grows to a sparse gigabyte after Text measured it, as the reader
// starts: read to its end, it would take that much memory.
template <extract::Reader real>
common::Result<std::string> grownFirst(const std::string& path, int64_t maxBytes) {
  // Extending by truncate writes no data, so the 1,073,741,824 bytes take next to no disk. It
  // happens inside the reader call, after the size check has passed.
  if (::truncate(path.c_str(), off_t{1} << 30) != 0) return common::fail("cannot grow");
  return real(path, maxBytes);
}

TEST(Text, ReadersStopOneBytePastTheLimitWhileTheFileGrows) {
  TempDir dir;
  using R = extract::Readers;
  struct Case {
    const char* name;
    // A pointer to member names the slot to replace, so one loop can serve all the rows.
    extract::Reader R::*reader;
    extract::Reader grown;
  };
  const Case cases[] = {
      {"a.txt", &R::plain, grownFirst<extract::plainFileText>},
      {"a.rtf", &R::rtf, grownFirst<extract::rtfFileText>},
      {"a.html", &R::html, grownFirst<extract::htmlFileText>},
      {"a.xml", &R::xml, grownFirst<extract::xmlFileText>},
      {"a.doc", &R::doc, grownFirst<extract::docText>},
      {"a.ppt", &R::ppt, grownFirst<extract::pptText>},
      {"a.xls", &R::biff, grownFirst<extract::biffText>},
      {"a.fodt", &R::odf, grownFirst<extract::odfText>},
      {"a.mobi", &R::binary, grownFirst<extract::binaryFileText>},
  };
  for (const auto& c : cases) {
    // A fresh table for each case keeps the default readers in all slots but the one set next.
    extract::Readers r;
    r.*c.reader = c.grown;
    // The file starts at 100 bytes, under the limit of 150, so TooBig can only come from the
    // reader noticing the growth.
    auto t = extract::textWith(dir.write(c.name, std::string(100, 'x')), r, 150);
    ASSERT_FALSE(t) << c.name;
    EXPECT_EQ(t.error().code, common::ErrorCode::TooBig) << c.name;
  }
}

TEST(Text, ReaderFaultBecomesExtractPanic) {
  TempDir dir;
  extract::Readers r = probe();
  r.docx = throwing;
  // .wps does fall back to the strings pass when its reader returns an error. A throw is
  // different: it ends the chain and comes back as an error with the exception's text.
  auto t = extract::textWith(dir.write("a.wps", "x"), r);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "extract panic: index 9 out of range [0:4]");
}

TEST(TagStrip, Cases) {
  struct Case {
    std::string in, want;
  };
  // "<" followed by a space is text, not a tag. Numeric references to 0, to a surrogate or beyond
  // U+10FFFF stay as written. Runs of white space, U+3000 included, shrink to one space and vanish
  // at both ends.
  const Case cases[] = {
      {"a&amp;lt;b", "a&lt;b"},
      {"<p>Hello</p>\n<p>World</p>", "Hello World"},
      {"&lt;&gt;&amp;&quot;&#39;&nbsp;x", "<>&\"' x"},
      {"&copy; &unknown; &ldquo;引&rdquo;", "© &unknown; “引”"},
      {"Lennart&apos;s &eacute;", "Lennart's é"},
      {"&#20013;&#x6587;", "中文"},
      {"&#x110000; &#0; &#xDFFF; &#;", "&#x110000; &#0; &#xDFFF; &#;"},
      {"&#38;lt;", "&lt;"},  // one pass: the decoded & is not read again
      {"a <b c\n d> e", "a e"},
      {"a < b", "a < b"},
      {"  \t 全角\u3000空格 \n", "全角 空格"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::tagStrip(c.in), c.want) << c.in;
}

TEST(HtmlText, MarkupCases) {
  struct Case {
    std::string in, want;
  };
  // Unlike tagStrip, which is tested above on tags alone, these cases depend on the kind of
  // element: "重<b>要</b>" must stay one word for search, while two blocks must not run together.
  const Case cases[] = {
      // Inline elements join their text; blocks and <br> separate it.
      {"<p>重<b>要</b></p><p>软<em>件</em>包</p>", "重要 软件包"},
      {"<div>a</div><div>b</div>c<br>d<li>e</li>", "a b c d e"},
      // Script, style, template and comments give nothing.
      {"x<script>var p = '<p>in</p>'; a > b</script>y", "xy"},
      {"<style>p > b { color: red }</style>z", "z"},
      {"<template><p>hidden</p></template>shown", "shown"},
      {"a<!-- b > c -->d", "ad"},
      // Every entity once; an unknown name stays as written.
      {"&ldquo;软件&rdquo; &apos;s &eacute; &#x4E2D;&#25991; &amp;lt; &nosuch;", "“软件” 's é 中文 &lt; &nosuch;"},
      {"  <p>\n 全角\u3000空格 </p>", "全角 空格"},
      {"", ""},
      {"no markup < at all", "no markup < at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::htmlText(c.in), c.want) << c.in;
}

TEST(HtmlText, HandMadePage) {
  auto t = extract::Text(fixture("text/markup.html"));
  ASSERT_TRUE(t) << t.error().message;
  for (const char* want : {"软件包手册", "重要通知：软件包管理", "“软件包优先级管理” — Lennart's Laptop, café 中文",
                           "第一块 第二块 行一 行二", "甲 乙"}) {
    EXPECT_NE(t->find(want), std::string::npos) << want << " in " << *t;
  }
  // "重 要" would mean an inline element had split a word, and "&ldquo;" that an entity was left
  // undecoded; the others come from parts of a page that are not shown.
  for (const char* never : {"font-family", "脚本文字", "注释", "模板内容", "&ldquo;", "重 要"}) {
    EXPECT_EQ(t->find(never), std::string::npos) << never << " in " << *t;
  }
}

TEST(RtfStrip, Cases) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi Hello \\b World \\b0}", "Hello World"},
      {"{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", "中文"},
      {"{\\rtf1 caf\\'e9}", "café"},
      {"{\\rtf1\\uc1\\u20013?\\u25991?}", "中文"},
      {"{\\rtf1\\uc2\\u20013\\'d6\\'d0\\u-28647??x}", "中\u9019x"},
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator X;}{\\info{\\title T}}"
       "body}",
       "body"},
      {"{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
      {"{\\rtf1 one\\par two\\tab three}", "one two three"},
      {"{\\rtf1{\\pict\\pngblip 89504e47}pic}", "pic"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset134 SimSun;}}\\f1 \\'d6\\'d0}", "中"},
      {"{\\rtf1 trailing\\", "trailing"},
      {"{\\rtf1 bad\\'zz hex}", "badzz hex"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::rtfStrip(c.in), c.want) << c.in;
}

TEST(RtfStrip, DeepNestingStaysBounded) {
  // A stripper that called itself for each group would need 200,000 stack frames here and could
  // overflow the stack.
  std::string deep(200000, '{');
  deep += "text";
  deep += std::string(200000, '}');
  EXPECT_EQ(extract::rtfStrip(deep), "text");
}

TEST(BinaryStrings, RunThresholds) {
  // Makes little-endian UTF-16 by putting a zero after each byte, which is right for ASCII only.
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  // Two bytes keep the 16-bit units aligned. Read as one unit they are U+0101, which ends a run;
  // were it accepted, "abcd" would reach 5 units and be kept.
  const std::string sep("\x01\x01", 2);
  // UTF-16: 4 units dropped, 5 kept; CJK and U+30xx units accepted.
  EXPECT_EQ(extract::BinaryStrings(utf16("abcd") + sep), "");
  EXPECT_EQ(extract::BinaryStrings(utf16("abcde") + sep), "abcde");
  // The bytes are the units 4E2D 6587 3000 0041 0042, just the 5 a run needs, so rejecting any one
  // of them would empty the result.
  EXPECT_EQ(extract::BinaryStrings(std::string("\x2d\x4e\x87\x65\x00\x30\x41\x00\x42\x00", 10)),
            "中文\u3000AB");
  // Bytes: 7 dropped; 8 whose trimmed text has 3 characters dropped; 4 kept.
  EXPECT_EQ(extract::BinaryStrings("\x01" "abcdefg" "\x01"), "");
  EXPECT_EQ(extract::BinaryStrings("\x01" "  abc   " "\x01"), "");
  EXPECT_EQ(extract::BinaryStrings("\x01" "  abcd  " "\x01"), "abcd");
  // GBK run decoded; tab belongs to runs.
  EXPECT_EQ(extract::BinaryStrings("\x01\xD6\xD0\xCE\xC4\t\xB2\xE2\xCA\xD4\x01"), "中文\t测试");
  // Both passes in one list, UTF-16 first.
  std::string both = std::string("\x01\x02", 2) + utf16("hello") + std::string("\x01\x02", 2) +
                     "plain bytes here";
  // Read as UTF-16, "pl" is 6C70 and falls among the Chinese characters too. But "n " and "s "
  // give 206E and 2073, which break the run, and the two units left between them are too few to be
  // kept as garbage.
  EXPECT_EQ(extract::BinaryStrings(both), "hello\nplain bytes here");
}

TEST(SupportedExts, TheIndexedKinds) {
  // An exact count, so adding or dropping a format has to be matched here.
  EXPECT_EQ(extract::SupportedExts().size(), 50u);
  for (const char* ext : {".odt", ".ods", ".odp", ".fodt", ".fods", ".fodp", ".zip", ".7z", ".rar", ".tar",
                          ".tar.gz", ".tgz", ".tar.xz", ".eml", ".mbox", ".ofd", ".jpg", ".jpeg", ".png", ".tif",
                          ".tiff", ".bmp"}) {
    EXPECT_TRUE(extract::isSupportedExt(ext)) << ext;
  }
  EXPECT_TRUE(extract::isSupportedExt(".docx"));
  EXPECT_TRUE(extract::isSupportedExt(".mmap"));
  // The lookup does not fold case; the caller must lower-case the extension first.
  EXPECT_FALSE(extract::isSupportedExt(".DOCX"));
  EXPECT_FALSE(extract::isSupportedExt(".exe"));
}

// A row a file's extension can never select is dead: extensions are looked
// up lower-cased, the first row of an extension wins, and a row without a
// reader fails every file.
TEST(Formats, EveryRowIsTheOneItsExtensionSelects) {
  // f must be a reference into the table: the check below compares addresses, and a copy would
  // never match.
  for (const extract::Format& f : extract::Formats()) {
    EXPECT_TRUE(f.Ext.starts_with('.') && f.Ext == common::asciiLower(f.Ext)) << f.Ext;
    // If an earlier row had the same extension, formatOf would return that row, and its address
    // would differ.
    EXPECT_EQ(extract::formatOf(f.Ext), &f) << f.Ext;
    EXPECT_NE(f.Chain[0], nullptr) << f.Ext;
  }
}

}  // namespace
