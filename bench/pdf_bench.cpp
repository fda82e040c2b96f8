// Speed of the PDF layout text against the PDF reader's own plain text of
// the same file, measured in the same run: a dense page (the gutter search
// is quadratic in the runs of a page) and a 500-page document.
//
//   pdf_bench [REPEATS]
//
// Prints the best of REPEATS (default 3; a single page gets 10 times as
// many) wall times and their ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "extract/pdf_layout.h"
#include "extract/pdf_reader.h"
#include "extract/pdf_text.h"
#include "extract/readers.h"
#include "pdf_writer.h"

namespace {

const char* const kWords[] = {"order", "number", "phone", "invoice", "harbour", "ledger", "quay",
                              "timber", "grain", "salt", "crate", "customs", "orchard", "apple",
                              "cider", "market", "2024", "13800138000", "total", "amount", "of",
                              "the", "and", "a", "to", "in", "for", "with", "by", "on"};

// A line of words about `chars` characters long.
std::string words(std::mt19937& rng, size_t chars) {
  std::string s;
  while (s.size() < chars) {
    if (!s.empty()) s += ' ';
    s += kWords[rng() % std::size(kWords)];
  }
  return s.substr(0, chars);
}

// columns side by side, each `lines` lines of `chars` characters.
testpdf::Page page(std::mt19937& rng, int columns, int lines, size_t chars, double size) {
  testpdf::Page p;
  const double colWidth = (612.0 - 72) / columns;
  for (int c = 0; c < columns; ++c) {
    for (int l = 0; l < lines; ++l) {
      p.shows.push_back({36 + c * colWidth, 760 - l * (size + 1), size, words(rng, chars)});
    }
  }
  return p;
}

std::string write(const std::filesystem::path& dir, const std::string& name, const testpdf::Doc& doc) {
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << testpdf::build(doc);
  return path.string();
}

double bestSeconds(int repeats, const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "pdf_bench: %s\n", what.c_str());
  std::exit(1);
}

void measure(const char* title, const std::string& path, int repeats) {
  auto doc = extract::PdfDocument::open(path);
  if (!doc) fail(doc.error().message);
  size_t chars = 0, plainBytes = 0, spacedBytes = 0;
  std::vector<extract::PdfPage> pages;
  for (int n = 1; n <= doc->pageCount(); ++n) {
    if (auto p = doc->page(n)) {
      chars += p->runs.size();
      pages.push_back(std::move(*p));
    }
  }

  const double plain = bestSeconds(repeats, [&] {
    auto d = extract::PdfDocument::open(path);
    plainBytes = d->plainText(extract::kPlainTextCap).size();
  });
  const double spaced = bestSeconds(repeats, [&] {
    auto t = extract::PDFTextSpaced(path);
    if (!t) fail(t.error().message);
    spacedBytes = t->size();
  });
  const double index = bestSeconds(repeats, [&] {
    if (auto t = extract::pdfText(path); !t) fail(t.error().message);
  });
  const double layoutOnly = bestSeconds(repeats, [&] {
    std::string out;
    for (const auto& p : pages) extract::layoutPage(p.runs, p.mediaBoxWidth, out);
  });

  std::printf("%s: %zu pages, %zu runs, plain text %zu bytes, layout text %zu bytes\n", title,
              pages.size(), chars, plainBytes, spacedBytes);
  std::printf("  %-44s %9.4f s  1.00\n", "baseline: reader's plain text", plain);
  std::printf("  %-44s %9.4f s  %.2f\n", "PDFTextSpaced (reader runs + layout)", spaced, spaced / plain);
  std::printf("  %-44s %9.4f s  %.2f\n", "pdfText (the index's text)", index, index / plain);
  std::printf("  %-44s %9.4f s  %.2f\n", "layout alone on runs already read", layoutOnly, layoutOnly / plain);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto dir = std::filesystem::temp_directory_path() / "fsearch-pdf-bench";
  std::filesystem::create_directories(dir);
  std::mt19937 rng(1);

  // About 9,000 characters on one page, in one column and in two.
  const auto dense1 = write(dir, "dense-1col.pdf", {{page(rng, 1, 90, 100, 6)}, testpdf::Box{0, 0, 612, 792}});
  const auto dense2 = write(dir, "dense-2col.pdf", {{page(rng, 2, 90, 50, 6)}, testpdf::Box{0, 0, 612, 792}});

  // 500 pages of about 4,000 characters, one and two columns alternating.
  testpdf::Doc book{{}, testpdf::Box{0, 0, 612, 792}};
  for (int i = 0; i < 500; ++i) book.pages.push_back(i % 2 ? page(rng, 2, 50, 40, 9) : page(rng, 1, 50, 80, 9));
  const auto bookPath = write(dir, "book-500.pdf", book);

  measure("dense page, one column", dense1, 10 * repeats);
  measure("dense page, two columns", dense2, 10 * repeats);
  measure("500 pages", bookPath, repeats);
  if (!std::getenv("PDF_BENCH_KEEP")) std::filesystem::remove_all(dir);
  return 0;
}
