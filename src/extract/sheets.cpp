#include "extract/sheets.h"

#include "common/fault_guard.h"
#include "extract/sheet_readers.h"
#include "extract/xlsx_workbook.h"
#include "platform/paths.h"

namespace extract {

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

common::Result<std::vector<Sheet>> Sheets(const std::string& path) {
  return common::guardFaults("sheets panic: ", [&]() -> common::Result<std::vector<Sheet>> {
    const std::string ext = platform::extOf(path);
    if (ext == ".xlsx" || ext == ".xlsm" || ext == ".et") return xlsxSheets(path);
    // Legacy workbooks have their own reader chain (xlsSheets).
    if (ext == ".xls") return xlsSheets(path);
    if (ext == ".ods" || ext == ".fods") return odsSheets(path);
    return common::fail("not a spreadsheet: " + ext);
  });
}

}  // namespace extract
