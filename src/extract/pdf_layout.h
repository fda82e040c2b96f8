// Page layout of PDF text: rebuilds readable lines from positioned
// single-character runs. Pure logic, independent of the PDF reader, so it
// can be tested and fuzzed on runs made up by hand.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace extract {

// One character shown by a page, in the page's user space (y upwards).
struct textRun {
  std::string text;     // one character, UTF-8 (a space for a word break)
  double x = 0;         // glyph origin
  double y = 0;
  double width = 0;     // the glyph's advance
  double fontSize = 0;  // effective size after the text and page transformations
};

using textBlock = std::vector<textRun>;

inline constexpr size_t kSpacedOutputCap = 4'194'304;  // bytes; stop after the page passing it
inline constexpr double kMinPageWidth = 50;      // a MediaBox no wider than this is ignored
inline constexpr int kSplitDepth = 2;            // split at depths 0 and 1: at most 4 blocks
inline constexpr double kMinSplitWidth = 200;    // narrower pages or blocks stay whole
inline constexpr size_t kMinSplitRuns = 8;       // fewer runs stay whole
inline constexpr double kGutterWidths[] = {60, 40, 26};
inline constexpr double kGutterWindowLo = 0.18;  // × width, from the leftmost run
inline constexpr double kGutterWindowHi = 0.82;  // × width, minus the gutter
inline constexpr double kLeftSideSlack = 1;      // right edge may pass the gutter edge by this
inline constexpr double kLineTolerance = 2;      // y difference still on one line
inline constexpr double kSpaceFactor = 0.3;      // gap wider than this × font size gets a space
inline constexpr double kDefaultFontSize = 10;   // when neither run has a positive size

// The MediaBox width when it is wider than kMinPageWidth, else the
// rightmost run edge (0 when no run has a positive right edge).
double pageWidth(double mediaBoxWidth, std::span<const textRun> runs);

// Largest right edge minus smallest x.
double blockSpan(std::span<const textRun> runs);

// Splits runs at empty vertical gutters into at most four column blocks,
// each keeping the runs' order.
std::vector<textBlock> splitByGutter(std::span<const textRun> runs, int depth, double width);

// Appends the block's lines, top to bottom, each ending in "\n".
void renderTextBlock(std::span<const textRun> block, std::string& out);

// One page: width, gutter split, every block rendered, then one empty line.
// Appends nothing when there are no runs.
void layoutPage(std::span<const textRun> runs, double mediaBoxWidth, std::string& out);

}  // namespace extract
