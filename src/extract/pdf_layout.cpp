#include "extract/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace extract {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double rightEdge(const TextRun& r) { return r.x + r.width; }

// Smallest x, ignoring runs whose x is not a number; +inf when none.
double smallestX(std::span<const TextRun> runs) {
  double m = kInf;
  for (const auto& r : runs) {
    if (r.x < m) m = r.x;
  }
  return m;
}

// Largest right edge, ignoring NaN; -inf when none.
double largestRight(std::span<const TextRun> runs) {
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
  explicit StripIndex(std::span<const TextRun> runs) {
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

// Runs that may stand in a gutter without closing it. Spaces and empty
// runs show nothing: the reader puts a space run in the gap after a word,
// and when the next word stands across a narrow gutter that space spans
// it. The Chinese comma and full stops may hang past the column's edge
// into the gutter (hanging punctuation), their ink in one corner of a
// full-width box.
bool blank(const TextRun& r) {
  const std::string& t = r.text;
  if (t.size() == 1) return t[0] == ' ';
  if (t.size() == 3 && (t == "\u3001" || t == "\u3002" || t == "\uFF0C" || t == "\uFF0E")) return true;
  return t.find_first_not_of(' ') == std::string::npos;
}

// Most blocks have no gap at all; a coarse look finds that in linear time.
// Marks the whole units of x inside some run (skipping blank ones when
// asked) and returns the longest stretch of unmarked units plus 2, which
// no empty strip between runs can exceed. +inf when the block is too wide
// for the count, or holds numbers it cannot place.
constexpr double kCoarseUnits = 65536;

double widestGapBound(std::span<const TextRun> runs, bool skipBlank) {
  double lo = kInf, hi = -kInf;
  for (const auto& r : runs) {
    if (std::isnan(r.x) || std::isnan(rightEdge(r)) || (skipBlank && blank(r))) continue;
    lo = std::min(lo, r.x);
    hi = std::max(hi, rightEdge(r));
  }
  if (!(hi - lo >= 0 && hi - lo <= kCoarseUnits)) return kInf;
  const auto units = static_cast<size_t>(hi - lo) + 2;
  std::vector<int> cover(units + 1, 0);
  for (const auto& r : runs) {
    if (std::isnan(r.x) || std::isnan(rightEdge(r)) || (skipBlank && blank(r))) continue;
    const double a = std::ceil(r.x - lo), b = std::floor(rightEdge(r) - lo);
    if (!(b > a)) continue;
    cover[static_cast<size_t>(a)]++;
    cover[static_cast<size_t>(b)]--;
  }
  size_t longest = 0, stretch = 0;
  int depth = 0;
  for (size_t u = 0; u < units; ++u) {
    depth += cover[u];
    stretch = depth > 0 ? 0 : stretch + 1;
    longest = std::max(longest, stretch);
  }
  return static_cast<double>(longest) + 2;
}

// A line of a block: its highest and lowest baseline, right edge and
// largest font size.
struct LineSpan {
  double top, bottom, right, size;
};

// The lines of the runs picked by idx, top to bottom: sorted by height,
// a run within kLineTolerance of the previous one joins its line. Blank
// runs and runs with a NaN height (which cannot be ordered) are left out.
std::vector<LineSpan> linesOf(std::span<const TextRun> runs, const std::vector<size_t>& idx) {
  std::vector<LineSpan> shown;  // one per run: its height twice, right edge, size
  shown.reserve(idx.size());
  for (size_t i : idx) {
    const TextRun& r = runs[i];
    if (!std::isnan(r.y) && !blank(r)) shown.push_back({r.y, r.y, rightEdge(r), r.fontSize});
  }
  // Runs mostly come top to bottom already.
  auto higher = [](const LineSpan& a, const LineSpan& b) { return a.top > b.top; };
  if (!std::is_sorted(shown.begin(), shown.end(), higher)) std::stable_sort(shown.begin(), shown.end(), higher);
  std::vector<LineSpan> lines;
  for (const auto& r : shown) {
    if (lines.empty() || !(lines.back().bottom - r.top <= kLineTolerance)) {
      lines.push_back(r);
    } else {
      lines.back().bottom = r.top;
      lines.back().right = std::max(lines.back().right, r.right);
      lines.back().size = std::max(lines.back().size, r.size);
    }
  }
  return lines;
}

// One side of a candidate gutter: how many of its lines lie at the height
// of the other side, and how many of those run to the side's right edge.
struct SideLines {
  size_t beside = 0, full = 0;
};

SideLines sideLines(const std::vector<LineSpan>& lines, double lo, double hi, double sideRight, double reach) {
  SideLines s;
  for (const auto& l : lines) {
    if (!(l.bottom >= lo - kLineTolerance && l.top <= hi + kLineTolerance)) continue;
    ++s.beside;
    if (l.right >= sideRight - reach) ++s.full;
  }
  return s;
}

double spanOf(std::span<const TextRun> runs, const std::vector<size_t>& idx, double& right) {
  double lo = kInf;
  right = -kInf;
  for (size_t i : idx) {
    if (blank(runs[i])) continue;
    if (runs[i].x < lo) lo = runs[i].x;
    if (rightEdge(runs[i]) > right) right = rightEdge(runs[i]);
  }
  return right - lo;
}

// Share of the ragged side's lines that stand at the height of a line of
// the other side: how a table's rows show beside a column of prose.
double alignedShare(const std::vector<LineSpan>& ragged, const std::vector<LineSpan>& other, double lo, double hi) {
  size_t beside = 0, aligned = 0, j = 0;
  for (const auto& l : ragged) {
    if (!(l.bottom >= lo - kLineTolerance && l.top <= hi + kLineTolerance)) continue;
    ++beside;
    // Both lists run top to bottom.
    while (j < other.size() && other[j].top > l.top + kLineTolerance) ++j;
    if (j < other.size() && std::fabs(other[j].top - l.top) <= kLineTolerance) ++aligned;
  }
  return beside == 0 ? 0 : static_cast<double>(aligned) / static_cast<double>(beside);
}

// Columns of text, not a table or a listing: both sides wide, side by side
// over several lines, and mostly filled to their right edge as set prose
// is (a table's cells and a listing's lines end anywhere). One side may be
// ragged (a list, then prose) beside a side of set prose when it holds
// about as many lines (a table's label column holds fewer than the wrapped
// cells beside it) and its lines do not stand row by row with the other's,
// as a table's cells do.
bool looksLikeColumns(std::span<const TextRun> runs, const std::vector<size_t>& left,
                      const std::vector<size_t>& right, double span) {
  double leftRight = 0, rightRight = 0;
  const double leftSpan = spanOf(runs, left, leftRight);
  const double rightSpan = spanOf(runs, right, rightRight);
  if (!(leftSpan >= kMinColumnShare * span) || !(rightSpan >= kMinColumnShare * span)) return false;
  const auto leftLines = linesOf(runs, left);
  const auto rightLines = linesOf(runs, right);
  if (leftLines.empty() || rightLines.empty()) return false;
  const double lo = std::max(leftLines.back().bottom, rightLines.back().bottom);
  const double hi = std::min(leftLines.front().top, rightLines.front().top);
  auto enough = [](SideLines s) {
    return s.beside >= kMinColumnLines && static_cast<double>(s.full) >= kFullLineShare * static_cast<double>(s.beside);
  };
  const SideLines l = sideLines(leftLines, lo, hi, leftRight, kColumnReach * leftSpan);
  const SideLines r = sideLines(rightLines, lo, hi, rightRight, kColumnReach * rightSpan);
  if (enough(l) && enough(r)) return true;
  auto raggedBeside = [&](SideLines set, SideLines ragged, const std::vector<LineSpan>& raggedLines,
                          const std::vector<LineSpan>& setLines) {
    return enough(set) && ragged.beside >= kMinColumnLines &&
           static_cast<double>(ragged.beside) >= kRaggedLineShare * static_cast<double>(set.beside) &&
           alignedShare(raggedLines, setLines, lo, hi) < kTableRowShare;
  };
  return raggedBeside(r, l, leftLines, rightLines) || raggedBeside(l, r, rightLines, leftLines);
}

// Cuts a block into bands, top to bottom, at the empty horizontal strips
// where the baseline gap exceeds both kBandGapFactor × the median line
// pitch and kBandGapSizes × the smaller font size of the lines on either
// side (where columns' lines are offset, the pitch between the page's
// lines is a fraction of a column's line pitch), keeping at most kMaxBands - 1 cuts, the widest. Runs keep their order
// within a band; runs with a NaN height go to the first band.
std::vector<TextBlock> cutBands(std::span<const TextRun> runs) {
  std::vector<size_t> all(runs.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto lines = linesOf(runs, all);
  if (lines.size() < 3) return {};

  std::vector<double> pitches;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const double d = lines[i].bottom - lines[i + 1].top;
    if (!std::isnan(d)) pitches.push_back(d);
  }
  if (pitches.empty()) return {};
  std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
  const double limit = kBandGapFactor * pitches[pitches.size() / 2];

  std::vector<std::pair<double, size_t>> cuts;  // gap, line above the cut
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const double d = lines[i].bottom - lines[i + 1].top;
    const double size = std::min(lines[i].size, lines[i + 1].size);
    if (d > limit && !(d <= kBandGapSizes * size)) cuts.push_back({d, i});
  }
  if (cuts.empty()) return {};
  if (cuts.size() >= kMaxBands) {
    std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    cuts.resize(kMaxBands - 1);
    std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  }
  std::vector<double> at;  // cut heights, descending
  for (const auto& c : cuts) at.push_back(lines[c.second].bottom / 2 + lines[c.second + 1].top / 2);

  std::vector<TextBlock> bands(at.size() + 1);
  for (const auto& r : runs) {
    size_t band = 0;
    if (!std::isnan(r.y)) {
      band = static_cast<size_t>(std::partition_point(at.begin(), at.end(), [&](double c) { return c > r.y; }) -
                                 at.begin());
    }
    bands[band].push_back(r);
  }
  std::erase_if(bands, [](const TextBlock& b) { return b.empty(); });
  return bands;
}

}  // namespace

double pageWidth(double mediaBoxWidth, std::span<const TextRun> runs) {
  if (mediaBoxWidth > kMinPageWidth) return mediaBoxWidth;
  double w = 0;
  for (const auto& r : runs) {
    if (rightEdge(r) > w) w = rightEdge(r);
  }
  return w;
}

double blockSpan(std::span<const TextRun> runs) {
  if (runs.empty()) return 0;
  return largestRight(runs) - smallestX(runs);
}

std::vector<TextBlock> splitByGutter(std::span<const TextRun> runs, int depth, double width) {
  std::vector<TextBlock> blocks;
  auto whole = [&] {
    blocks.emplace_back(runs.begin(), runs.end());
    return blocks;
  };
  if (depth >= kSplitDepth || width < kMinSplitWidth || runs.size() < kMinSplitRuns) return whole();

  // No strip as wide as the narrowest gutter anywhere: nothing to search.
  if (widestGapBound(runs, false) < kGutterWidths[std::size(kGutterWidths) - 1]) return whole();

  const double minX = smallestX(runs);
  const double maxRight = largestRight(runs);
  const bool nanRight = std::any_of(runs.begin(), runs.end(),
                                    [](const TextRun& r) { return std::isnan(rightEdge(r)); });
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
      TextBlock left, right;
      for (const auto& q : runs) (rightEdge(q) <= e + kLeftSideSlack ? left : right).push_back(q);
      if (left.empty() || right.empty()) continue;
      blocks = splitByGutter(left, depth + 1, blockSpan(left));
      for (auto& b : splitByGutter(right, depth + 1, blockSpan(right))) blocks.push_back(std::move(b));
      return blocks;
    }
  }
  return whole();
}

namespace {

// splitColumns without copying a block that stays whole: appends the
// columns to blocks and answers true, or answers false.
bool columnsOf(std::span<const TextRun> runs, int depth, std::vector<TextBlock>& blocks) {
  auto whole = [] { return false; };
  if (depth >= kSplitDepth || runs.size() < kMinSplitRuns) return whole();
  const double span = blockSpan(runs);
  if (!(span >= kMinSplitWidth) || widestGapBound(runs, true) < kNarrowGutter) return whole();
  const double minX = smallestX(runs);

  // Empty vertical strips: gaps in the projection of the shown runs on
  // the x axis.
  std::vector<std::pair<double, double>> xs;  // x, right edge
  xs.reserve(runs.size());
  for (const auto& r : runs) {
    if (!blank(r) && !std::isnan(r.x) && !std::isnan(rightEdge(r))) xs.push_back({r.x, rightEdge(r)});
  }
  std::sort(xs.begin(), xs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The pieces between them must all be column-wide: a table's columns
  // are narrow pieces.
  if (xs.empty()) return whole();
  std::vector<std::pair<double, double>> gaps;  // left edge, width
  double reach = -kInf, pieceStart = xs[0].first;
  auto pieceTooNarrow = [&] { return !(reach - pieceStart >= kMinColumnShare * span); };
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i > 0 && xs[i].first > reach) {
      const double w = xs[i].first - reach;
      const double at = reach - minX;
      if (w >= kNarrowGutter) {
        if (pieceTooNarrow()) return whole();
        pieceStart = xs[i].first;
        if (at >= kGutterWindowLo * span && at <= kGutterWindowHi * span - kNarrowGutter) gaps.push_back({reach, w});
      }
    }
    reach = std::max(reach, xs[i].second);
  }
  if (gaps.empty() || pieceTooNarrow()) return whole();
  std::stable_sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  for (size_t k = 0; k < gaps.size() && k < kMaxColumnTests; ++k) {
    const double e = gaps[k].first;
    std::vector<size_t> left, right;
    // A blank run or a hanging mark goes with the side it starts on.
    for (size_t i = 0; i < runs.size(); ++i) {
      const TextRun& r = runs[i];
      ((blank(r) ? r.x : rightEdge(r)) <= e + kLeftSideSlack ? left : right).push_back(i);
    }
    if (left.empty() || right.empty() || !looksLikeColumns(runs, left, right, span)) continue;
    TextBlock l, r;
    for (size_t i : left) l.push_back(runs[i]);
    for (size_t i : right) r.push_back(runs[i]);
    if (!columnsOf(l, depth + 1, blocks)) blocks.push_back(std::move(l));
    if (!columnsOf(r, depth + 1, blocks)) blocks.push_back(std::move(r));
    return true;
  }
  return false;
}

}  // namespace

std::vector<TextBlock> splitColumns(std::span<const TextRun> runs, int depth) {
  std::vector<TextBlock> blocks;
  if (!columnsOf(runs, depth, blocks)) blocks.emplace_back(runs.begin(), runs.end());
  return blocks;
}

std::vector<TextBlock> splitPage(std::span<const TextRun> runs, double width) {
  auto blocks = splitByGutter(runs, 0, width);
  if (blocks.size() > 1 || !(width >= kMinSplitWidth) || runs.size() < kMinSplitRuns) return blocks;
  std::vector<TextBlock> out;
  if (columnsOf(runs, 0, out)) return out;

  // Adjacent bands are split together while they share a gutter, so that
  // paragraph breaks that happen to line up across the columns do not
  // cut the columns into pieces.
  auto bands = cutBands(runs);
  if (bands.size() < 2) return blocks;
  bool split = false;
  TextBlock group = std::move(bands[0]);
  std::vector<TextBlock> groupBlocks;
  bool groupSplit = columnsOf(group, 0, groupBlocks);
  auto flush = [&] {
    split = split || groupSplit;
    if (!groupSplit) groupBlocks.push_back(std::move(group));
    for (auto& b : groupBlocks) out.push_back(std::move(b));
    groupBlocks.clear();
  };
  for (size_t b = 1; b < bands.size(); ++b) {
    TextBlock joined = group;
    joined.insert(joined.end(), bands[b].begin(), bands[b].end());
    std::vector<TextBlock> joinedBlocks;
    if (columnsOf(joined, 0, joinedBlocks)) {
      group = std::move(joined);
      groupBlocks = std::move(joinedBlocks);
      groupSplit = true;
      continue;
    }
    flush();
    group = std::move(bands[b]);
    groupSplit = columnsOf(group, 0, groupBlocks);
  }
  flush();
  // No columns anywhere: the page stays the one block it always was.
  return split ? out : blocks;
}

void renderTextBlock(std::span<const TextRun> block, std::string& out) {
  std::vector<size_t> order(block.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Higher on the page first; on one height, left first.
  stableSortAny(order, [&](size_t ia, size_t ib) {
    const TextRun& a = block[ia];
    const TextRun& b = block[ib];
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
      const TextRun& prev = block[order[k - 1]];
      const TextRun& run = block[order[k]];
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

void layoutPage(std::span<const TextRun> runs, double mediaBoxWidth, std::string& out) {
  if (runs.empty()) return;
  const double width = pageWidth(mediaBoxWidth, runs);
  for (const auto& block : splitPage(runs, width)) renderTextBlock(block, out);
  out += '\n';
}

}  // namespace extract
