// The preview's match search over a 200 000-character mixed Chinese text:
// milliseconds per call (median of the runs) for a word that is rare (one
// full pass), one that fills the 500 highlights early, one written in
// other forms than the text's and one wrapped across lines. Build it
// against two versions of the program and alternate the binaries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/preview/preview_text.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string mixedText(size_t chars) {
  const char* pieces[] = {
      "甲方与乙方经友好协商，就采购办公设备一事签订本合同。",
      "Quarterly report 2024: revenue grew 12%, it’s fine. ",
      "合同总价为人民币叁万伍仟元整，付款期限三十天。\n",
      "軟件測試報告 ＡＢＣ１２３ 財務報表，請查看附件。\n",
      "项目负责人：王先生；联系电话 010-12345678。\n",
  };
  std::string out;
  size_t n = 0;
  for (size_t i = 0; n < chars; ++i) {
    const std::string p = pieces[i % 5];
    out += p;
    n += app::preview::toU32(p).size();
  }
  out += "文末的盘\n  点记录";  // the rare word, wrapped, at the very end
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::u32string shown = app::preview::shownText(mixedText(199900), ".txt");
  std::printf("characters %zu\n", shown.size());
  const struct {
    const char* name;
    const char* query;
  } cases[] = {
      {"rare", "记录"},
      {"common", "合同"},
      {"other-forms", "软件测试"},
      {"wrapped", "盘点"},
  };
  (void)app::preview::findMatches(shown, "軟", store::SearchMode::Normal);  // first use
  for (const auto& c : cases) {
    std::vector<double> ms;
    size_t found = 0;
    for (int r = 0; r < runs; ++r) {
      const auto t = Clock::now();
      found = app::preview::findMatches(shown, c.query, store::SearchMode::Normal).size();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-12s %8.2f ms  matches %zu\n", c.name, ms[ms.size() / 2], found);
  }
}
