// The parsed workbook as searchable text and as preview grids.
#include "common/utf8.h"
#include "extract/biff.h"
#include "extract/readers.h"
#include "extract/text.h"

namespace extract {
namespace {

// Past this many bytes of valid UTF-8 the text holds more than kTextCap
// characters, so Text would cut everything that follows: it is not built.
constexpr size_t kTextBuildLimit = 4 * kTextCap;

}  // namespace

std::vector<std::string> BiffRow::dense(size_t maxCells) const {
  std::vector<std::string> out(std::min(width(), maxCells));
  for (const BiffCell& c : cells) {
    if (c.col >= out.size()) break;
    out[c.col] = c.text;
  }
  return out;
}

std::string BiffRow::line() const {
  // The dense row joined with single blanks: a gap of k columns is k + 1
  // blanks between two texts. Leading blanks are trimmed anyway.
  std::string out;
  size_t next = 0;  // column the next text would stand at
  for (const BiffCell& c : cells) {
    if (next > 0 || c.col > 0) out.append(next == 0 ? 0 : c.col - next + 1, ' ');
    out += c.text;
    next = c.col + size_t{1};
  }
  return std::string(common::trimSpace(out));
}

common::Result<std::string> biffText(const std::string& path, int64_t maxBytes) {
  auto sheets = biffParseFile(path, maxBytes);
  if (!sheets) return std::unexpected(sheets.error());
  std::string out;
  for (const BiffSheet& sheet : *sheets) {
    if (out.size() > kTextBuildLimit) break;
    out += "\n# ";
    out += sheet.Name;
    out += '\n';
    for (const BiffRow& row : *sheet.Rows) {
      if (out.size() > kTextBuildLimit) break;
      std::string line = row.line();
      if (line.empty()) continue;
      out += line;
      out += '\n';
    }
  }
  if (common::trimSpace(out).empty()) return common::fail("biff: no text extracted");
  return out;
}

common::Result<std::vector<Sheet>> biffSheets(const std::string& path) {
  auto sheets = biffParseFile(path);
  if (!sheets) return std::unexpected(sheets.error());
  std::vector<Sheet> out;
  out.reserve(sheets->size());
  for (const BiffSheet& sheet : *sheets) {
    Sheet s{sheet.Name, {}};
    const size_t rows = std::min(sheet.Rows->size(), kSheetMaxRows);
    s.Rows.reserve(rows);
    for (size_t i = 0; i < rows; ++i) s.Rows.push_back((*sheet.Rows)[i].dense(kSheetMaxCells));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace extract
