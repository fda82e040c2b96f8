// Legacy workbook reading: the own BIFF8 reader and the FreeXL fallback
// against the strings pass over the same file as the baseline.
//   xls_bench FILE.xls [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "extract/binary_strings.h"
#include "extract/readers.h"
#include "extract/xls_fallback.h"

namespace {

// Benchmark functions receive only a State, so main leaves the workbook's path here before any of
// them runs.
std::string gPath;

// Calls fn on the same workbook in every timed iteration, passing kNoLimit as the limit. A
// reader's error ends that benchmark with its message, before the counter is set.
template <class Fn>
void run(benchmark::State& state, Fn fn) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = fn(gPath, extract::kNoLimit);
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    bytes = r->size();
    // Keeps the optimizer from dropping a result nothing else needs.
    benchmark::DoNotOptimize(r);
  }
  state.counters["out_bytes"] = static_cast<double>(bytes);
}

void BM_StringsPassBaseline(benchmark::State& s) { run(s, extract::binaryFileText); }
void BM_BiffText(benchmark::State& s) { run(s, extract::biffText); }
void BM_XlsTextFreeXL(benchmark::State& s) { run(s, extract::xlsText); }
void BM_XlsSheets(benchmark::State& s) {
  // Takes and ignores the limit that run passes, since xlsSheets is called with the path alone.
  run(s, [](const std::string& p, int64_t) { return extract::xlsSheets(p); });
}
void BM_FreeXLSheets(benchmark::State& s) {
  run(s, [](const std::string& p, int64_t) { return extract::freexlSheets(p); });
}

BENCHMARK(BM_StringsPassBaseline);
BENCHMARK(BM_BiffText);
BENCHMARK(BM_XlsTextFreeXL);
BENCHMARK(BM_XlsSheets);
BENCHMARK(BM_FreeXLSheets);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xls_bench FILE.xls [benchmark flags]\n");
    return 2;
  }
  gPath = argv[1];
  // Moves the program name over the file argument: "xls_bench a.xls --x" reaches Initialize as
  // "xls_bench --x".
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
