// Markup extraction: the readers of the office and HTML fixtures against
// the former string pass over the same bytes (tags stripped as text, no
// parser), both timed in the same run. Prints processor time per kind and
// the ratio of the readers to the string pass.
//
//   markup_bench FIXTURES_DIR [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/decode.h"
#include "extract/markup.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "extract/zip_archive.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Replaces from left to right and goes on behind each match, so inserted text is not searched
// again. from must not be empty, or the search would stay at one place forever.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  for (size_t hit; (hit = s.find(from, i)) != std::string_view::npos; i = hit + from.size()) {
    out.append(s.substr(i, hit - i));
    out.append(to);
  }
  out.append(s.substr(i));
  return out;
}

// The former readers: each body part read whole and stripped as text.
size_t stringPass(const std::string& path, const std::string& kind) {
  if (kind == "html") return extract::tagStrip(extract::decodeBytes(*platform::readWholeFile(path))).size();
  auto zip = extract::ZipArchive::open(path);
  if (!zip) return 0;
  size_t n = 0;
  for (size_t i = 0; i < zip->names().size(); ++i) {
    const std::string& name = zip->names()[i];
    std::string tail;
    // tail is the paragraph end tag to turn into a newline before stripping, which would otherwise
    // run paragraphs together. Left empty, it means the member holds no body text and is skipped.
    if (kind == "docx" && name == "word/document.xml") tail = "</w:p>";
    const bool slide = name.starts_with("ppt/slides/") || name.starts_with("ppt/notesSlides/");
    // The suffix test keeps out the .rels members that lie under the slide directories.
    if (kind == "pptx" && slide && name.ends_with(".xml")) tail = "</a:p>";
    // The "-" is only a marker for whole HTML pages, which are decoded and stripped without the
    // newline step. The suffix matches .xhtml as well as .html.
    if (kind == "epub" && name.ends_with("html")) tail = "-";
    if (tail.empty()) continue;
    auto xml = zip->read(i);
    if (!xml) continue;
    n += tail == "-" ? extract::tagStrip(extract::decodeBytes(*xml)).size()
                     : extract::tagStripKeepLines(replaceAll(*xml, tail, "\n")).size();
  }
  return n;
}

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: markup_bench FIXTURES_DIR [ROUNDS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  const std::vector<std::pair<std::string, std::string>> files{
      {"docx", "office/zh.docx"}, {"docx", "office/word.docx"}, {"pptx", "office/slides.pptx"},
      {"epub", "office/book.epub"}, {"html", "text/named.html"}, {"html", "text/numeric.html"},
      {"html", "text/markup.html"}};
  double totalNew = 0, totalOld = 0;
  for (const char* kind : {"docx", "pptx", "epub", "html"}) {
    double tNew = 0, tOld = 0;
    // Adds up the lengths from both sides and is printed at the end, so the extracted text counts
    // as used and the work cannot be optimised away.
    size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
      for (const auto& [k, f] : files) {
        if (k != kind) continue;
        std::string path = dir;
        path.append("/").append(f);
        // The two sides run back to back on each file in every round, so a change in machine load
        // falls on both alike.
        auto t0 = Clock::now();
        sink += stringPass(path, k);
        tOld += seconds(t0);
        t0 = Clock::now();
        // A failed extraction adds nothing to sink, but its time still counts.
        sink += extract::Text(path).value_or("").size();
        tNew += seconds(t0);
      }
    }
    // Both times are sums over all rounds and all files of the kind, measured by a steady clock,
    // not figures for one file.
    std::printf("%-5s readers %8.2f ms  string pass %8.2f ms  ratio %.2f  (%zu)\n", kind, tNew * 1e3,
                tOld * 1e3, tNew / tOld, sink);
    totalNew += tNew;
    totalOld += tOld;
  }
  std::printf("all   readers %8.2f ms  string pass %8.2f ms  ratio %.2f\n", totalNew * 1e3, totalOld * 1e3,
              totalNew / totalOld);
  return 0;
}
