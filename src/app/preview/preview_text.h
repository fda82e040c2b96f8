// What the preview pane shows and where the matches are, without widgets:
// the text cleaning, the match search in texts and cells, column letters
// and widths. Positions count code points of the shown text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace app::preview {

inline constexpr size_t kPreviewCap = 200000;     // characters of text shown
inline constexpr size_t kMaxTextMatches = 500;
inline constexpr size_t kMaxGridMatches = 2000;
inline constexpr int kMaxGridCols = 128;
inline constexpr size_t kNameCap = 42;             // characters of a name in the label
inline constexpr char kCutNote[] = "\n…（预览已截断，文件内容较长）";

struct MatchSpan {
  size_t start = 0;   // code points before the match in the shown text
  size_t length = 0;  // code points in the match
  bool operator==(const MatchSpan&) const = default;
};

struct GridRef {
  int row = 0;  // 0-based row of the worksheet
  int col = 0;  // 0-based column of the worksheet (not counting the row numbers)
  bool operator==(const GridRef&) const = default;
};

using Rows = std::vector<std::vector<std::string>>;

std::u32string toU32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

// The extension of a path as the table of formats looks it up
// (extract::formatExt): ".tar.gz" as one.
std::string extOfPath(std::string_view path);
// Workbooks shown as a grid: the extensions with a sheet reader, in any
// letter case.
bool gridKind(std::string_view path);
// Kinds whose text may come from the strings pass over raw bytes, the only
// ones whose preview is cleaned of debris lines (.doc and .ppt only when
// their own reader failed).
bool stringsPassKind(std::string_view ext);
// Whether the text of a file of such a kind came from the strings pass.
bool fromStringsPass(std::string_view content, std::string_view ext);

// The first line shown for a file that cannot be read (whyUnreadable's
// errno), empty when it can: "（文件已不存在或无法读取：…）".
std::string unreadableNote(std::optional<int> why);

// A name for the label: its first 42 characters and "…" when longer.
std::string shortName(std::string_view name);

// Whether one line (without its LF) is unreadable debris.
bool noiseLine(std::u32string_view line);
// The text without its debris lines, or unchanged when it has one line,
// no debris, or nothing but debris.
std::u32string readablePreview(std::u32string_view text);

// The text as the preview shows it: cut at 200 000 characters with a note,
// debris lines dropped for strings-pass kinds, every line break CR LF.
std::u32string shownText(std::string_view content, std::string_view ext);

// The occurrences of the query in the shown text, at most 500: in regex
// mode every match of the compiled query (none when it does not compile),
// else every occurrence of its first word, ignoring letter case, both
// folded as the search folds them (common/fold.h); in the normal and exact
// modes a CJK word also across a line break. A span covers the text's own
// characters the match came from.
std::vector<MatchSpan> findMatches(std::u32string_view shown, const std::string& query,
                                   store::SearchMode mode);

// A span in the units of a text view that holds the shown text with single
// LF line breaks and counts UTF-16 code units: [start, end).
struct ViewSpan {
  int start = 0;
  int end = 0;
  bool operator==(const ViewSpan&) const = default;
};
// spans must be in text order.
std::vector<ViewSpan> toViewUnits(std::u32string_view shown, const std::vector<MatchSpan>& spans);

// Spreadsheet column letters: 0 A, 25 Z, 26 AA, 701 ZZ, 702 AAA.
std::string columnLetters(int c);
// Width of worksheet column c, from its widest text in the first 60 rows.
int gridColWidth(const Rows& rows, int c);
// The longest row's cell count, at most 128.
int gridCols(const Rows& rows);
// The matching cells in row order, at most 2 000: in regex mode cells where
// the compiled query finds a match (an invalid pattern falls back to the
// first word), else cells containing the first word as findMatches finds it.
std::vector<GridRef> findGridMatches(const Rows& rows, const std::string& query,
                                     store::SearchMode mode);

}  // namespace app::preview
