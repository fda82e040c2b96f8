// Legacy Word and PowerPoint text: the own readers against the strings
// pass over the same file, timed in the same run (best of several rounds).
//   legacy_bench [--rounds N] [--dump DIR] FILE.doc|FILE.ppt...
// --dump writes NAME.reader.txt and NAME.strings.txt for the text measures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extract/binary_strings.h"
#include "extract/readers.h"
#include "platform/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calls fn rounds times and keeps the shortest time. It needs at least one round, or the starting
// 1e30 comes back; main() clamps the count for that.
template <class Fn>
double bestSeconds(int rounds, Fn fn) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// The full file name stays in the result, so a.doc and a.ppt do not collide: a.doc gives
// a.doc.reader.txt. Inputs of the same name from different directories overwrite each other.
void dump(const std::string& dir, const std::string& file, const char* kind, const std::string& text) {
  const auto name = std::filesystem::path(file).filename().string() + "." + kind + ".txt";
  std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  std::string dumpDir;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // atoi gives 0 for text that is not a number, which the clamp turns into one round.
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dump" && i + 1 < argc) dumpDir = argv[++i];
    else files.push_back(a);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: legacy_bench [--rounds N] [--dump DIR] FILE.doc|FILE.ppt...\n");
    return 2;
  }
  double readerTotal = 0, stringsTotal = 0;
  std::printf("%-28s %10s %10s %8s %10s %10s\n", "file", "reader ms", "strings ms", "ratio", "reader B", "strings B");
  for (const std::string& f : files) {
    const bool ppt = platform::extOf(f) == ".ppt";
    auto reader = ppt ? extract::pptText : extract::docText;
    // This untimed pass checks that both ways work and supplies the sizes and dumps. It also reads
    // the file once before the clock starts, so neither side pays alone for a cold file cache.
    auto ours = reader(f, extract::kNoLimit);
    auto strings = extract::binaryFileText(f);
    if (!ours || !strings) {
      std::fprintf(stderr, "%s: %s\n", f.c_str(), (!ours ? ours : strings).error().message.c_str());
      return 1;
    }
    const double tr = bestSeconds(rounds, [&] { (void)reader(f, extract::kNoLimit); });
    const double ts = bestSeconds(rounds, [&] { (void)extract::binaryFileText(f); });
    readerTotal += tr;
    stringsTotal += ts;
    std::printf("%-28s %10.3f %10.3f %8.2f %10zu %10zu\n", std::filesystem::path(f).filename().c_str(), tr * 1e3,
                ts * 1e3, tr / ts, ours->size(), strings->size());
    if (!dumpDir.empty()) {
      dump(dumpDir, f, "reader", *ours);
      dump(dumpDir, f, "strings", *strings);
    }
  }
  // A ratio of sums, so slow files weigh more: 1 ms against 2 and 9 against 3 give 2.00, not the
  // mean 1.75.
  std::printf("all files: reader time / strings pass time = %.2f\n", readerTotal / stringsTotal);
  return 0;
}
