// The cost of folding against what the index already pays per text: the
// first use (the traditional-to-simplified table is built then), and the
// throughput over Chinese, mixed and ASCII text, each beside a plain copy
// of the same bytes measured in the same run.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/fold.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string repeated(const std::string& piece, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

}  // namespace

int main() {
  auto t = Clock::now();
  (void)common::foldText("軟");
  std::printf("first use (tables built): %.1f ms\n", seconds(t) * 1000);

  const size_t size = 8 << 20;
  const struct {
    const char* name;
    std::string text;
  } inputs[] = {
      {"chinese", repeated("甲方与乙方经友好协商，就采购办公设备一事签订本合同。合同总价为人民币叁万伍仟元整。\n", size)},
      {"traditional+fullwidth", repeated("軟件測試報告 ＡＢＣ１２３ 財務報表，請查看附件。\n", size)},
      {"mixed", repeated("Quarterly report 2024: revenue grew 12%; 收入增长，客户 it’s fine.\n", size)},
      {"ascii", repeated("The quick brown fox jumps over the lazy dog 0123456789.\n", size)},
  };
  for (const auto& in : inputs) {
    t = Clock::now();
    std::string copy(in.text);
    const double copyS = seconds(t);
    t = Clock::now();
    const auto folded = common::foldWithOrigin(in.text);
    const double foldS = seconds(t);
    t = Clock::now();
    const std::string plain = common::foldText(in.text);
    const double textS = seconds(t);
    std::printf("%-22s %5.1f MB  fold+offsets %7.1f MB/s  fold %7.1f MB/s  copy %8.1f MB/s  (%zu -> %zu bytes)\n",
                in.name, in.text.size() / 1e6, in.text.size() / 1e6 / foldS, in.text.size() / 1e6 / textS,
                in.text.size() / 1e6 / copyS, in.text.size(), folded.text.size() + plain.size() * 0 + copy.size() * 0);
  }
}
