// Archives, mail and OFD: extraction time per MB of text against the .docx
// reader's on the same text, measured in the same run; and the hostile
// inputs (a zip bomb, a 7z of 100,000 tiny members, a mail of 1,000 nested
// parts, an OFD of 10,000 pages) for bench/run-container-bench.sh to run
// one at a time under /usr/bin/time -v.
//
//   container_bench speed DIR       texts per MB, ratios to .docx
//   container_bench hostile DIR     writes the hostile inputs into DIR
//   container_bench extract FILE    Text of one file: its length and seconds
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "extract/reader_notes.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "zip_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exactly 16 entries, since paragraphs() picks with rng() % 16; a change in the count must change
// the modulus too. None holds &, < or >, which lets docxBytes() and ofdParts() paste the words
// into XML unescaped.
const char* const kWords[] = {"合同", "价格", "北京", "上海", "报告", "季度", "收入", "成本",
                              "项目", "客户", "Alpha", "Beta", "研发", "部门", "计划", "预算"};

// Paragraphs of words, about bytes long.
std::vector<std::string> paragraphs(size_t bytes) {
  // The fixed seed makes each run build the same text, so figures from different runs compare.
  std::mt19937 rng(7);
  std::vector<std::string> out;
  size_t total = 0;
  while (total < bytes) {
    std::string p;
    for (int i = 0; i < 40; ++i) p += kWords[rng() % 16];
    // The extra byte stands for the newline joined() puts after each paragraph, so total equals
    // the size of the joined text. The loop stops at the first paragraph that reaches the goal; 40
    // words take at most 240 bytes, so the overshoot stays under one such paragraph.
    total += p.size() + 1;
    out.push_back(std::move(p));
  }
  return out;
}

// Writes the .docx to path, then reads it back, so that the baseline file on disk and the copies
// packed into the containers are the same bytes.
std::string docxBytes(const std::string& path, const std::vector<std::string>& paras) {
  std::string body;
  for (const auto& p : paras) body += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  testutil::writeZip(path, {{"word/document.xml",
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                             "<w:body>" + body + "</w:body></w:document>"}});
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  char buf[1 << 16];
  for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  if (f) std::fclose(f);
  return bytes;
}

std::string joined(const std::vector<std::string>& paras) {
  std::string s;
  for (const auto& p : paras) s += p + "\n";
  return s;
}

// Standard base64 with padding, broken into lines of 76 characters as MIME asks.
std::string base64(std::string_view in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0, col = 0;
  auto put = [&](char c) {
    out += c;
    // The column count lives across calls, so the line break falls after the 76th character
    // wherever that lands within a group of four.
    if (++col == 76) out += "\r\n", col = 0;
  };
  // Written as i + 2 < size, not i < size - 2, because the unsigned subtraction would wrap on
  // inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    // Three bytes make 24 bits, cut into four indexes of six bits. "Man" is 0x4D616E, which gives
    // 19, 22, 5, 46 and so "TWFu".
    put(k[v >> 18]), put(k[(v >> 12) & 63]), put(k[(v >> 6) & 63]), put(k[v & 63]);
  }
  // One or two bytes are left over. They fill the high end of the 24 bits and the missing places
  // become '=': "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    put(k[v >> 18]), put(k[(v >> 12) & 63]);
    put(i + 1 < in.size() ? k[(v >> 6) & 63] : '='), put('=');
  }
  return out;
}

// An OFD of pages, each holding lines of text objects.
testutil::ZipEntries ofdParts(const std::vector<std::string>& lines, size_t linesPerPage) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  testutil::ZipEntries parts{{"OFD.xml", "<ofd:OFD " + ns + "><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml"
                                         "</ofd:DocRoot></ofd:DocBody></ofd:OFD>"}};
  std::string pages;
  size_t page = 0;
  // The page == 0 test yields one empty page when there are no lines, so the document has a page
  // in any case. linesPerPage must be above zero, or at would not advance and the loop would not
  // end.
  for (size_t at = 0; at < lines.size() || page == 0; ++page) {
    std::string content = "<ofd:Page " + ns + "><ofd:Content><ofd:Layer>";
    for (size_t l = 0; l < linesPerPage && at < lines.size(); ++l, ++at) {
      // Lines sit 6 units apart starting at 20. With the 40 lines a page that speed() asks for,
      // the last starts at 254 and ends at 260, inside the page height of 297.
      content += "<ofd:TextObject Boundary=\"20 " + std::to_string(20 + l * 6) +
                 " 170 6\" Size=\"3.5\"><ofd:TextCode X=\"0\" Y=\"3.5\">" + lines[at] +
                 "</ofd:TextCode></ofd:TextObject>";
    }
    content += "</ofd:Layer></ofd:Content></ofd:Page>";
    // loc is relative to Doc_0, where Document.xml lies, so the prefix goes on the archive name
    // only. File names count from 0 and page IDs from 1.
    const std::string loc = "Pages/Page_" + std::to_string(page) + "/Content.xml";
    parts.emplace_back("Doc_0/" + loc, content);
    pages += "<ofd:Page ID=\"" + std::to_string(page + 1) + "\" BaseLoc=\"" + loc + "\"/>";
  }
  // Document.xml lists the pages, so it can be built only after the loop; it is then slotted in
  // behind OFD.xml, ahead of the pages.
  parts.insert(parts.begin() + 1, {"Doc_0/Document.xml", "<ofd:Document " + ns + "><ofd:CommonData><ofd:PageArea>"
                                                          "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
                                                          "</ofd:PageArea></ofd:CommonData><ofd:Pages>" +
                                                              pages + "</ofd:Pages></ofd:Document>"});
  return parts;
}

// Seconds of the fastest of runs reads of path, and the text's bytes.
std::pair<double, size_t> timeText(const std::string& path, int runs) {
  // Starts above any real time so that the first run replaces it. The fastest run is kept because
  // other work on the machine can only add time.
  double best = 1e9;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    auto t = extract::Text(path);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!t) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), t.error().message.c_str());
      // Without this text there is no ratio to print, so a failed read ends the whole program.
      std::exit(1);
    }
    bytes = t->size();
    best = std::min(best, s);
  }
  return {best, bytes};
}

int speed(const std::string& dir) {
  // Under the text cap: every reader reads all of it.
  const auto paras = paragraphs(2'400'000);
  const std::string text = joined(paras);
  const std::string docx = dir + "/same.docx";
  // Has to come before the containers below, which all carry these bytes or the text behind them.
  const std::string docxData = docxBytes(docx, paras);
  const std::string txt = "body.txt";
  testutil::writeArchive(dir + "/same.zip", testutil::ArchiveKind::Zip, {{"a/body.docx", docxData}});
  testutil::writeArchive(dir + "/text.zip", testutil::ArchiveKind::Zip, {{"a/" + txt, text}});
  testutil::writeArchive(dir + "/same.7z", testutil::ArchiveKind::SevenZip, {{"a/body.docx", docxData}});
  testutil::writeArchive(dir + "/same.tar.gz", testutil::ArchiveKind::TarGz, {{"a/body.docx", docxData}});
  {
    std::FILE* f = std::fopen((dir + "/same.eml").c_str(), "wb");
    // The boundary line "--B" cannot turn up inside the attachment, because the base64 alphabet
    // has no '-'.
    const std::string mail = "From: a@example.cn\r\nSubject: bench\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n\r\nsee attachment\r\n--B\r\n"
                             "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                             "filename=\"body.docx\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                             base64(docxData) + "\r\n--B--\r\n";
    std::fwrite(mail.data(), 1, mail.size(), f);
    std::fclose(f);
    f = std::fopen((dir + "/text.eml").c_str(), "wb");
    const std::string plain = "From: a@example.cn\r\nSubject: bench\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                              base64(text) + "\r\n";
    std::fwrite(plain.data(), 1, plain.size(), f);
    std::fclose(f);
  }
  testutil::writeZip(dir + "/same.ofd", ofdParts(paras, 40));
  const int runs = 5;
  const auto [base, baseBytes] = timeText(docx, runs);
  // Megabytes here are 10^6 bytes. This figure divides every later row, so the .docx is timed
  // first.
  const double basePerMb = base / (baseBytes / 1e6);
  std::printf("%-34s %8s %10s %9s %s\n", "file", "ms", "text MB", "ms/MB", "ratio to .docx");
  std::printf("%-34s %8.1f %10.2f %9.1f %s\n", ".docx (baseline)", base * 1e3, baseBytes / 1e6, basePerMb * 1e3, "1.00");
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {".zip holding the .docx", "same.zip"},   {".7z holding the .docx", "same.7z"},
      {".tar.gz holding the .docx", "same.tar.gz"}, {".zip holding the text as .txt", "text.zip"},
      {".eml with the .docx attached", "same.eml"}, {".eml with the text as its body", "text.eml"},
      {".ofd of the text (40 lines a page)", "same.ofd"},
  };
  for (const auto& c : cases) {
    const auto [s, bytes] = timeText(dir + "/" + c.file, runs);
    // Each file is divided by the size of its own extracted text, since a container's text need
    // not be as long as the baseline's. If .docx took 10 ms and a container 15 ms for 2.4 MB each,
    // that is 4.17 against 6.25 ms/MB, a ratio of 1.50.
    const double perMb = s / (bytes / 1e6);
    std::printf("%-34s %8.1f %10.2f %9.1f %.2f\n", c.name, s * 1e3, bytes / 1e6, perMb * 1e3, perMb / basePerMb);
  }
  return 0;
}

int hostile(const std::string& dir) {
  {  // Zip bomb: a zip of ten members of 1 GiB of one byte each, inside one of the same.
    static const std::string body(1 << 20, 'a');
    std::vector<testutil::RepeatedEntry> bomb;
    // A body of 1 MiB repeated 1024 times makes the 1 GiB of each member.
    for (int i = 0; i < 10; ++i) bomb.push_back({"part" + std::to_string(i) + ".txt", "", body, 1024, ""});
    testutil::writeRepeatedZip(dir + "/inner-bomb.zip", bomb);
    std::FILE* f = std::fopen((dir + "/inner-bomb.zip").c_str(), "rb");
    std::string inner;
    char buf[1 << 16];
    for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) inner.append(buf, n);
    if (f) std::fclose(f);
    // The inner zip is stored as literal bytes with a repeat count of 0. It goes in only after
    // inner-bomb.zip is written from the same list, and at the front, ahead of the ten large
    // members. Both levels together unpack to 20 GiB.
    bomb.insert(bomb.begin(), {"inner-bomb.zip", inner, "", 0, ""});
    testutil::writeRepeatedZip(dir + "/bomb.zip", bomb);
  }
  {  // 100,000 tiny members.
    testutil::Members tiny;
    tiny.reserve(100'000);
    // A thousand members to a directory: number 12345 becomes d12/m12345.txt.
    for (int i = 0; i < 100'000; ++i) tiny.emplace_back("d" + std::to_string(i / 1000) + "/m" + std::to_string(i) + ".txt", "word" + std::to_string(i));
    testutil::writeArchive(dir + "/tiny.7z", testutil::ArchiveKind::SevenZip, tiny);
  }
  {  // 1,000 nested parts.
    std::string mail = "From: a@example.cn\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
    std::string tail;
    // Each round opens a multipart inside the part begun by the round before. The closing lines
    // are put in front of tail, so b999 closes first and b0 last, as nesting requires.
    for (int i = 0; i < 1000; ++i) {
      mail += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) + "\r\n";
      tail = "\r\n--b" + std::to_string(i) + "--\r\n" + tail;
    }
    mail += "Content-Type: text/plain\r\n\r\ndeepest" + tail;
    std::FILE* f = std::fopen((dir + "/nested.eml").c_str(), "wb");
    std::fwrite(mail.data(), 1, mail.size(), f);
    std::fclose(f);
  }
  {  // 10,000 pages of three lines.
    std::vector<std::string> lines;
    for (int i = 0; i < 30'000; ++i) lines.push_back("第" + std::to_string(i / 3 + 1) + "页 行 " + std::to_string(i % 3));
    testutil::writeZip(dir + "/pages.ofd", ofdParts(lines, 3));
  }
  return 0;
}

int extractOne(const std::string& path) {
  // Must be in place before the extraction starts and live until it ends, so notes raised on the
  // way are printed ahead of the result line. The precision in the format is needed because a
  // string_view need not end in a null byte.
  const extract::NoteScope notes([](std::string_view n) {
    std::printf("  note: %.*s\n", static_cast<int>(n.size()), n.data());
  });
  const auto t0 = Clock::now();
  auto t = extract::Text(path);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!t) {
    // The time is printed for a failure as well, because how long a hostile input holds the reader
    // matters even when it is refused.
    std::printf("%s: error %s, %.2f s\n", path.c_str(), t.error().message.c_str(), s);
    return 1;
  }
  std::printf("%s: %zu bytes of text, %.2f s\n", path.c_str(), t->size(), s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: container_bench speed|hostile DIR | extract FILE\n");
    return 2;
  }
  const std::string mode = argv[1], arg = argv[2];
  // For extract the argument is a file to read, so no directory may be made under that name.
  if (mode != "extract") std::filesystem::create_directories(arg);
  if (mode == "speed") return speed(arg);
  if (mode == "hostile") return hostile(arg);
  if (mode == "extract") return extractOne(arg);
  return 2;
}
