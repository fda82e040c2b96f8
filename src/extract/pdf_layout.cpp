#include "extract/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace extract {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double rightEdge(const textRun& r) { return r.x + r.width; }

// Smallest x, ignoring runs whose x is not a number; +inf when none.
double smallestX(std::span<const textRun> runs) {
  double m = kInf;
  for (const auto& r : runs) {
    if (r.x < m) m = r.x;
  }
  return m;
}

// Largest right edge, ignoring NaN; -inf when none.
double largestRight(std::span<const textRun> runs) {
  double m = -kInf;
  for (const auto& r : runs) {
    if (rightEdge(r) > m) m = rightEdge(r);
  }
  return m;
}

// Answers "does any run overlap the open strip (e, e + g)?" in log time:
// runs sorted by x with the running maximum of their right edges. A run
// overlaps when q.x < e + g and q.x + q.width > e; the run with the largest
// right edge among those with q.x < e + g decides. Runs with a NaN x or
// right edge can never satisfy both comparisons and are left out.
class StripIndex {
 public:
  explicit StripIndex(std::span<const textRun> runs) {
    xs_.reserve(runs.size());
    for (const auto& r : runs) {
      if (!std::isnan(r.x) && !std::isnan(rightEdge(r))) xs_.push_back({r.x, rightEdge(r)});
    }
    std::sort(xs_.begin(), xs_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    maxRight_.reserve(xs_.size());
    double m = -kInf;
    for (const auto& [x, right] : xs_) {
      m = std::max(m, right);
      maxRight_.push_back(m);
    }
  }

  bool empty(double e, double g) const {
    const double end = e + g;
    auto it = std::lower_bound(xs_.begin(), xs_.end(), end,
                               [](const auto& p, double v) { return p.first < v; });
    const size_t before = static_cast<size_t>(it - xs_.begin());
    return before == 0 || !(maxRight_[before - 1] > e);
  }

 private:
  std::vector<std::pair<double, double>> xs_;  // x, right edge
  std::vector<double> maxRight_;               // max right edge of xs_[0..i]
};

// Stable bottom-up merge sort that only ever asks less(right, left): it
// stays in bounds and terminates whatever the comparator answers, which
// matters because the reading order below is not transitive.
template <class Less>
void stableSortAny(std::vector<size_t>& v, Less less) {
  const size_t n = v.size();
  std::vector<size_t> buf(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buf[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
      while (i < mid) buf[k++] = v[i++];
      while (j < hi) buf[k++] = v[j++];
    }
    v.swap(buf);
  }
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double pageWidth(double mediaBoxWidth, std::span<const textRun> runs) {
  if (mediaBoxWidth > kMinPageWidth) return mediaBoxWidth;
  double w = 0;
  for (const auto& r : runs) {
    if (rightEdge(r) > w) w = rightEdge(r);
  }
  return w;
}

double blockSpan(std::span<const textRun> runs) {
  if (runs.empty()) return 0;
  return largestRight(runs) - smallestX(runs);
}

std::vector<textBlock> splitByGutter(std::span<const textRun> runs, int depth, double width) {
  std::vector<textBlock> blocks;
  auto whole = [&] {
    blocks.emplace_back(runs.begin(), runs.end());
    return blocks;
  };
  if (depth >= kSplitDepth || width < kMinSplitWidth || runs.size() < kMinSplitRuns) return whole();

  const double minX = smallestX(runs);
  const double maxRight = largestRight(runs);
  const bool nanRight = std::any_of(runs.begin(), runs.end(),
                                    [](const textRun& r) { return std::isnan(rightEdge(r)); });
  const StripIndex strips(runs);
  for (double g : kGutterWidths) {
    // Each run's right edge in content order. An edge met again gives the
    // same answer again, so no record of tried edges is needed.
    for (size_t i = 0; i < runs.size(); ++i) {
      const double e = rightEdge(runs[i]);
      // A NaN edge leaves every run on the right side, so it never splits.
      if (std::isnan(e)) continue;
      if (e - minX < kGutterWindowLo * width || e - minX > kGutterWindowHi * width - g) continue;
      // Mostly the next character of the line already fills the strip.
      if (i + 1 < runs.size() && runs[i + 1].x < e + g && rightEdge(runs[i + 1]) > e) continue;
      if (!strips.empty(e, g)) continue;
      // Nothing would be left for the right side (the left always holds r).
      if (!nanRight && !(maxRight > e + kLeftSideSlack)) continue;
      textBlock left, right;
      for (const auto& q : runs) (rightEdge(q) <= e + kLeftSideSlack ? left : right).push_back(q);
      if (left.empty() || right.empty()) continue;
      blocks = splitByGutter(left, depth + 1, blockSpan(left));
      for (auto& b : splitByGutter(right, depth + 1, blockSpan(right))) blocks.push_back(std::move(b));
      return blocks;
    }
  }
  return whole();
}

void renderTextBlock(std::span<const textRun> block, std::string& out) {
  std::vector<size_t> order(block.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Higher on the page first; on one height, left first.
  stableSortAny(order, [&](size_t ia, size_t ib) {
    const textRun& a = block[ia];
    const textRun& b = block[ib];
    const double dy = std::fabs(a.y - b.y);
    if (dy > kLineTolerance) return a.y > b.y;
    if (dy <= kLineTolerance) return a.x < b.x;
    return false;  // NaN heights: no order
  });

  size_t i = 0;
  while (i < order.size()) {
    const double ref = block[order[i]].y;
    size_t end = i + 1;
    while (end < order.size() && !(std::fabs(block[order[end]].y - ref) > kLineTolerance)) ++end;

    const size_t lineStart = out.size();
    out += block[order[i]].text;
    for (size_t k = i + 1; k < end; ++k) {
      const textRun& prev = block[order[k - 1]];
      const textRun& run = block[order[k]];
      double fs = std::max(prev.fontSize, run.fontSize);
      if (!(fs > 0)) fs = kDefaultFontSize;
      const double gap = run.x - rightEdge(prev);
      if (gap > kSpaceFactor * fs) {
        const bool digits = !prev.text.empty() && !run.text.empty() &&
                            isAsciiDigit(prev.text.back()) && isAsciiDigit(run.text.front());
        if (!digits) out += ' ';
      }
      out += run.text;
    }
    while (out.size() > lineStart && out.back() == ' ') out.pop_back();
    out += '\n';
    i = end;
  }
}

void layoutPage(std::span<const textRun> runs, double mediaBoxWidth, std::string& out) {
  if (runs.empty()) return;
  const double width = pageWidth(mediaBoxWidth, runs);
  for (const auto& block : splitByGutter(runs, 0, width)) renderTextBlock(block, out);
  out += '\n';
}

}  // namespace extract
