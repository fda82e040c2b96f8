// Page layout of PDF text: rebuilds readable lines from positioned
// single-character runs. Pure logic, independent of the PDF reader, so it
// can be tested and fuzzed on runs made up by hand.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace extract {

// One character shown by a page, in the page's user space (y upwards).
struct TextRun {
  std::string text;     // one character, UTF-8 (a space for a word break)
  double x = 0;         // glyph origin
  double y = 0;
  double width = 0;     // the glyph's advance
  double fontSize = 0;  // effective size after the text and page transformations
};

using TextBlock = std::vector<TextRun>;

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

// Pages the gutter rule above leaves whole: a title, caption, running head
// or page number crosses the gutter, or the gutter is narrower than 26.
// Such a page is cut into bands at wide empty horizontal strips, and a band
// (or a run of adjacent bands) is split only where it looks like columns of
// text, not like a table or a listing.
inline constexpr double kBandGapFactor = 1.4;    // baseline gap over the median line pitch that cuts a band
inline constexpr double kBandGapSizes = 1.5;     // and over the font size of the lines beside it
inline constexpr size_t kMaxBands = 32;          // the widest cuts win; at most 4 blocks per band
inline constexpr double kNarrowGutter = 8;       // narrowest gutter a band is split at
inline constexpr size_t kMaxColumnTests = 16;    // candidate gutters tested per block, widest first
inline constexpr size_t kMinColumnLines = 3;     // lines each side holds beside the other side
inline constexpr double kMinColumnShare = 0.25;  // × block span, each side at least
inline constexpr double kColumnReach = 0.25;     // × side span: a line ending this close to the side's right edge is full
inline constexpr double kFullLineShare = 0.6;    // share of each side's lines that must be full
inline constexpr double kRaggedLineShare = 0.75; // × the set side's lines, a ragged side at least
inline constexpr double kTableRowShare = 0.8;    // a ragged side this much in step with the other is a table's

// The MediaBox width when it is wider than kMinPageWidth, else the
// rightmost run edge (0 when no run has a positive right edge).
double pageWidth(double mediaBoxWidth, std::span<const TextRun> runs);

// Largest right edge minus smallest x.
double blockSpan(std::span<const TextRun> runs);

// Splits runs at empty vertical gutters into at most four column blocks,
// each keeping the runs' order.
std::vector<TextBlock> splitByGutter(std::span<const TextRun> runs, int depth, double width);

// The blocks of one page, top to bottom: splitByGutter's when it splits
// the page; otherwise the page's bands, each band or run of adjacent bands
// split into columns where splitColumns finds them. At most 4 × kMaxBands
// blocks; a page without columns comes back as one block.
std::vector<TextBlock> splitPage(std::span<const TextRun> runs, double width);

// Splits a block at the widest empty vertical strip of at least
// kNarrowGutter units whose two sides look like columns of text: every
// piece between such strips is a quarter of the block wide or more (a
// table's columns are not), each side holds kMinColumnLines lines at the
// height of the other side's lines, and most of its lines run to its
// right edge. Sides are split again down to kSplitDepth.
std::vector<TextBlock> splitColumns(std::span<const TextRun> runs, int depth);

// Appends the block's lines, top to bottom, each ending in "\n".
void renderTextBlock(std::span<const TextRun> block, std::string& out);

// One page: width, splitPage, every block rendered, then one empty line.
// Appends nothing when there are no runs.
void layoutPage(std::span<const TextRun> runs, double mediaBoxWidth, std::string& out);

}  // namespace extract
