// Speed of the PDF layout text against the PDF reader's own plain text of
// the same file, measured in the same run: a dense page (the gutter search
// is quadratic in the runs of a page) and a 500-page document.
//
//   pdf_bench [REPEATS]
//
// Prints the best of REPEATS (default 3; a single page gets 10 times as
// many) wall times and their ratios, and the cost of a child process per
// document against the time of reading it.
//
//   pdf_bench hostile [CASE...]
//   pdf_bench peaks FILE...
//
// Reads documents many times smaller than what the reader makes of them,
// each through Text in a process of its own: wall time, the outcome, the
// peak resident memory of that process and of its children; peaks does
// the same for the files named. PDF_BENCH_KEEP=1 keeps the files made.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extract/pdf_layout.h"
#include "extract/pdf_reader.h"
#include "extract/pdf_text.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "platform/isolated.h"
#include "pdf_hostile.h"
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

// Processor time of this process and its ended children, in seconds.
double cpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage ru{};
    ::getrusage(who, &ru);
    total += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
             static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Mean processor time of fn over repeats calls.
double meanCpuSeconds(int repeats, const std::function<void()>& fn) {
  const double t0 = cpuSeconds();
  for (int i = 0; i < repeats; ++i) fn();
  return (cpuSeconds() - t0) / repeats;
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

// What a child process costs a document: forking and waiting for one that
// does nothing, against reading a small document.
void measureFork(const std::string& small, int repeats) {
  auto empty = [] {
    if (!platform::runIsolated([] { return std::string(); }, 10)) fail("runIsolated");
  };
  auto here = [&] {
    if (auto t = extract::pdfTextInProcess(small); !t) fail(t.error().message);
  };
  auto child = [&] {
    if (auto t = extract::pdfText(small); !t) fail(t.error().message);
  };
  std::printf("a one-page document, best wall time and mean processor time (this process and children):\n");
  std::printf("  %-36s %9.5f s %9.5f s\n", "read in this process", bestSeconds(repeats, here),
              meanCpuSeconds(repeats, here));
  std::printf("  %-36s %9.5f s %9.5f s\n", "read in a child process", bestSeconds(repeats, child),
              meanCpuSeconds(repeats, child));
  std::printf("  %-36s %9.5f s %9.5f s\n", "an empty child process alone", bestSeconds(repeats, empty),
              meanCpuSeconds(repeats, empty));
}

struct Hostile {
  const char* name;
  std::string (*make)();
};

const Hostile kHostile[] = {
    {"bomb-64m", [] { return testpdf::flateBomb(size_t{64} << 20); }},
    {"bomb-128m", [] { return testpdf::flateBomb(size_t{128} << 20); }},
    {"one-stream-100k-times", [] { return testpdf::sharedStream(1, 100'000); }},
    {"one-stream-on-2000-pages-50-times", [] { return testpdf::sharedStream(2'000, 50); }},
    {"50k-pages", [] {
       // A line of text a page: the text cap is reached near page 18,500.
       return testpdf::buildStreams({{{testpdf::textPageContent(1, testpdf::kPangram), 1, false}},
                                     std::vector<std::vector<size_t>>(50'000, {0})});
     }},
};

// Reads path in a process of its own, held to 6 GiB of data so that a
// reader without a limit cannot take the machine down.
void measureHostile(const char* name, const std::string& path, size_t fileBytes) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    rlimit lim{rlim_t{6} << 30, rlim_t{6} << 30};
    ::setrlimit(RLIMIT_DATA, &lim);
    const auto t0 = std::chrono::steady_clock::now();
    auto t = extract::Text(path);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage self{}, kids{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &kids);
    std::printf("%-36s %7zu KB %8.2f s  self %6ld MB  children %6ld MB  %s\n", name, fileBytes / 1024, secs,
                self.ru_maxrss / 1024, kids.ru_maxrss / 1024,
                t ? ("text " + std::to_string(t->size()) + " bytes").c_str() : t.error().message.c_str());
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%-36s %7zu KB   process %s %d, peak %ld MB\n", name, fileBytes / 1024,
                WIFSIGNALED(status) ? "ended by signal" : "exited with status",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), ru.ru_maxrss / 1024);
  }
}

// The same for documents at hand: what ordinary files take.
int peaks(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(argv[i], ec);
    measureHostile(std::filesystem::path(argv[i]).filename().c_str(), argv[i], ec ? 0 : size);
  }
  return 0;
}

int hostile(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / ("fsearch-pdf-hostile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Hostile& h : kHostile) {
    bool wanted = argc <= 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::string_view(argv[i]) == h.name;
    if (!wanted) continue;
    const std::string bytes = h.make();
    const auto path = dir / (std::string(h.name) + ".pdf");
    std::ofstream(path, std::ios::binary) << bytes;
    measureHostile(h.name, path.string(), bytes.size());
  }
  if (std::getenv("PDF_BENCH_KEEP")) {
    std::printf("kept in %s\n", dir.c_str());
  } else {
    std::filesystem::remove_all(dir);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "hostile") return hostile(argc, argv);
  if (argc > 1 && std::string_view(argv[1]) == "peaks") return peaks(argc, argv);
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
  const auto small = write(dir, "small.pdf", {{page(rng, 1, 20, 60, 10)}, testpdf::Box{0, 0, 612, 792}});
  measureFork(small, 10 * repeats);
  if (!std::getenv("PDF_BENCH_KEEP")) std::filesystem::remove_all(dir);
  return 0;
}
