/*
 * Decides which progress reports reach the window and words the status and log lines of an index
 * run. A report accepted by ProgressThrottle::offer is what progressStatusText turns into text.
 * The throttle is the only part that keeps state, guarded by its mutex; the text functions depend
 * on their arguments alone.
 */
#include "app/shell/run_report.h"

#include <cmath>

#include "common/strfmt.h"
#include "platform/paths.h"

namespace app {

std::optional<ProgressReport> ProgressThrottle::offer(int64_t done, int64_t total,
                                                      const std::string& path,
                                                      Clock::time_point now) {
  using namespace std::chrono_literals;
  std::lock_guard lock(mu_);
  // Calculated under the lock because last_ is shared. A caller whose now is older than last_ gets
  // a negative span, which counts as too soon.
  const auto since = now - last_;
  // A total of 0 means the files are still being counted; it also keeps the division below from
  // dividing by zero.
  if (total != 0) {
    const int pct = static_cast<int>(done * 100 / total);
    // With a total of 1000, 190 passes as 19 percent, 195 is dropped if it comes within a second,
    // and 200 passes as 20. The last file always passes, so the line can reach its full count.
    if (reported_ && pct == lastPercent_ && since < 1s && done != total) return std::nullopt;
    lastPercent_ = pct;
    last_ = now;
    reported_ = true;
    return ProgressReport{false, pct, done, total, path};
  }
  // Scanning has no percentage, so time alone decides. lastPercent_ is left as it was.
  if (reported_ && since < 500ms) return std::nullopt;
  last_ = now;
  reported_ = true;
  return ProgressReport{true, 0, done, 0, path};
}

std::string phaseWord(bool fullSpeed, bool automatic) {
  if (fullSpeed) return "全速索引";
  return automatic ? "自动索引" : "索引";
}

std::string startStatusText(bool fullSpeed, bool automatic) {
  if (fullSpeed) return "首次使用：正在全速建立索引，期间可以照常搜索…";
  return automatic ? "正在自动索引…" : "正在索引…";
}

std::string progressStatusText(const ProgressReport& r, bool fullSpeed, bool automatic,
                               const std::optional<SlowFile>& slow) {
  if (slow) {
    // The name last: a long one is what the cut of the line takes.
    const std::string name(platform::baseName(slow->path));
    // Without a total there is no count to show, so only the phase, the seconds and the name
    // appear.
    if (r.scanning || r.total == 0) {
      return common::strfmt("正在%s · 读取已 %d 秒：%s", phaseWord(fullSpeed, automatic).c_str(),
                            slow->seconds, name.c_str());
    }
    return common::strfmt("正在%s %lld/%lld · 读取已 %d 秒：%s", phaseWord(fullSpeed, automatic).c_str(),
                          static_cast<long long>(r.done), static_cast<long long>(r.total),
                          slow->seconds, name.c_str());
  }
  if (r.scanning) {
    return common::strfmt("正在扫描文件… 已发现 %lld 个文档", static_cast<long long>(r.done));
  }
  return common::strfmt("正在%s %lld/%lld：%s", phaseWord(fullSpeed, automatic).c_str(),
                        static_cast<long long>(r.done), static_cast<long long>(r.total),
                        std::string(platform::baseName(r.path)).c_str());
}

std::string startLogLine(bool automatic, const std::vector<std::string>& roots) {
  std::string joined;
  for (size_t i = 0; i < roots.size(); ++i) {
    if (i) joined += "; ";
    joined += roots[i];
  }
  return common::strfmt("开始索引（%s），目录：%s", automatic ? "自动" : "手动", joined.c_str());
}

std::string endLogLine(const store::IndexStats& s, const std::optional<common::Error>& err) {
  return common::strfmt("索引结束：新增 %lld，更新 %lld，移除 %lld，失败 %lld，err=%s",
                        static_cast<long long>(s.Added), static_cast<long long>(s.Updated),
                        static_cast<long long>(s.Removed), static_cast<long long>(s.Failed),
                        err ? err->message.c_str() : "<nil>");
}

std::string formatDuration(double seconds) {
  // Rounding comes before the split into units, so a part never shows as 60: 3599.6 becomes 3600
  // and reads 1h0m0s. Negative input counts as 0.
  const long long total = static_cast<long long>(std::llround(seconds < 0 ? 0 : seconds));
  const long long h = total / 3600, m = total / 60 % 60, sec = total % 60;
  // Once hours are shown, minutes and seconds follow even when they are zero.
  if (h > 0) return common::strfmt("%lldh%lldm%llds", h, m, sec);
  if (m > 0) return common::strfmt("%lldm%llds", m, sec);
  return common::strfmt("%llds", sec);
}

std::string endStatusText(bool automatic, const store::IndexStats& s, int64_t count,
                          double elapsedSeconds) {
  // int64_t is not long long on every platform, and %lld needs exactly that type.
  auto ll = [](int64_t v) { return static_cast<long long>(v); };
  if (automatic) {
    // An automatic run that changed nothing reads as ready instead of announcing an update.
    // Failures are not part of either automatic text.
    if (s.Added == 0 && s.Updated == 0 && s.Removed == 0) {
      return common::strfmt("就绪 · 已索引 %lld 个文件", ll(count));
    }
    return common::strfmt("自动更新完成 · 已索引 %lld 个文件（新增 %lld，更新 %lld，移除 %lld）",
                          ll(count), ll(s.Added), ll(s.Updated), ll(s.Removed));
  }
  return common::strfmt(
      "索引完成：共 %lld 个文件（新增 %lld，更新 %lld，移除 %lld，读取失败 %lld），耗时 %s",
      ll(count), ll(s.Added), ll(s.Updated), ll(s.Removed), ll(s.Failed),
      formatDuration(elapsedSeconds).c_str());
}

std::string unreachablePrefix(size_t roots) {
  // Ends in a separator because the end status follows directly; with no unreachable roots the
  // empty text leaves that status unchanged.
  if (roots == 0) return {};
  return common::strfmt("%zu 个目录无法访问，已保留原有索引 · ", roots);
}

std::string removalStatusText(int64_t done, int64_t total) {
  return common::strfmt("正在清理已删除或已排除的文件 %lld/%lld", static_cast<long long>(done),
                        static_cast<long long>(total));
}

std::string mergeStatusText(int64_t mb) {
  return common::strfmt("正在整理索引，使搜索更快（已整理 %lld MB）", static_cast<long long>(mb));
}

std::string refoldStatusText(int64_t done, int64_t total) {
  return common::strfmt("正在升级索引，使繁简字、全角半角互相可搜 %lld/%lld",
                        static_cast<long long>(done), static_cast<long long>(total));
}

}  // namespace app
