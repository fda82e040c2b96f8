// Zip-packaged workbooks: as text, each sheet under a "# name" heading,
// one line per row; and as bounded sheets for the grid preview.
#include "common/utf8.h"
#include "extract/readers.h"
#include "extract/xlsx_workbook.h"

namespace extract {
namespace {

// Rows stop once their texts add up to more than this many characters.
constexpr size_t kWorkbookTextMax = 1'000'000;

}  // namespace

common::Result<std::string> xlsxText(const std::string& path, int64_t /*maxBytes*/) {
  auto book = XlsxWorkbook::open(path);
  if (!book) return std::unexpected(book.error());
  std::string out;
  size_t total = 0;
  for (const auto& name : book->sheetNames()) {
    out += "\n# ";
    out += name;
    out += '\n';
    auto rows = book->rows(name);
    if (!rows) continue;
    while (total <= kWorkbookTextMax && rows->next()) {
      auto cells = rows->cells();
      if (!cells) break;
      std::string line;
      for (size_t i = 0; i < cells->size(); ++i) {
        if (i > 0) line += ' ';
        line += (*cells)[i];
      }
      out += line;
      out += '\n';
      total += common::countChars(line);
    }
    if (total > kWorkbookTextMax) break;
  }
  return out;
}

common::Result<std::vector<Sheet>> xlsxSheets(const std::string& path) {
  auto book = XlsxWorkbook::open(path);
  if (!book) return std::unexpected(book.error());
  std::vector<Sheet> sheets;
  for (const auto& name : book->sheetNames()) {
    auto rows = book->rows(name);
    if (!rows) continue;
    Sheet sheet{name, {}};
    while (sheet.Rows.size() < kSheetMaxRows && rows->next()) {
      auto cells = rows->cells();
      if (!cells) break;
      if (cells->size() > kSheetMaxCells) cells->resize(kSheetMaxCells);
      sheet.Rows.push_back(std::move(*cells));
    }
    sheets.push_back(std::move(sheet));
  }
  if (sheets.empty()) return common::fail("no sheets");
  return sheets;
}

}  // namespace extract
