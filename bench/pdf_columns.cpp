// Reading order of two-column pages: for every PDF of a corpus made by
// bench/columns/make-corpus.sh, the share of the page's source sentences
// (NAME.txt, one a line) that come out whole, white space removed, in
// pdfText's output, beside the PDF reader's own reading-order text of the
// same file. Scores are given per file and per group (the gutter width of
// the two-column pages, and the single-column set), with a hash of
// pdfText's bytes so that two runs can be compared.
//
//   pdf_columns CORPUS_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extract/pdf_reader.h"
#include "extract/pdf_text.h"
#include "extract/readers.h"

namespace {

std::string noSpace(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f') out += c;
  }
  return out;
}

double score(const std::vector<std::string>& sentences, const std::string& text) {
  const std::string hay = noSpace(text);
  size_t found = 0;
  for (const auto& s : sentences) found += hay.find(noSpace(s)) != std::string::npos;
  return sentences.empty() ? 1 : static_cast<double>(found) / static_cast<double>(sentences.size());
}

uint64_t fnv(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// "two-g10-en-plain-j" -> "two-column, gutter 10"; "one-..." -> "single column".
std::string group(const std::string& name) {
  if (name.rfind("two-g", 0) == 0) return "two-column, gutter " + name.substr(5, 2) + " pt";
  return "single column";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdf_columns CORPUS_DIR\n");
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  struct Sum {
    double layout = 0, reader = 0, worst = 1;
    int pages = 0;
  };
  std::map<std::string, Sum> groups;
  std::printf("%-32s %8s %8s  %s\n", "file", "pdfText", "reader", "pdfText hash");
  for (const auto& f : files) {
    std::ifstream in(std::filesystem::path(f).replace_extension(".txt"));
    std::vector<std::string> sentences;
    for (std::string line; std::getline(in, line);) {
      if (!noSpace(line).empty()) sentences.push_back(line);
    }
    auto text = extract::pdfText(f.string());
    auto doc = extract::PdfDocument::open(f.string());
    if (!text || !doc) {
      std::fprintf(stderr, "pdf_columns: %s: cannot read\n", f.c_str());
      return 1;
    }
    const double mine = score(sentences, *text);
    const double theirs = score(sentences, doc->plainText(extract::kPlainTextCap));
    const std::string name = f.stem().string();
    std::printf("%-32s %7.1f%% %7.1f%%  %016llx\n", name.c_str(), 100 * mine, 100 * theirs,
                static_cast<unsigned long long>(fnv(*text)));
    Sum& g = groups[group(name)];
    g.layout += mine;
    g.reader += theirs;
    g.worst = std::min(g.worst, mine);
    g.pages++;
  }
  std::printf("\n%-28s %5s %12s %12s %12s\n", "group", "pages", "pdfText", "worst page", "reader");
  for (const auto& [name, g] : groups) {
    std::printf("%-28s %5d %11.1f%% %11.1f%% %11.1f%%\n", name.c_str(), g.pages, 100 * g.layout / g.pages,
                100 * g.worst, 100 * g.reader / g.pages);
  }
  return 0;
}
