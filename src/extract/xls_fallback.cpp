#include "extract/xls_fallback.h"

#include <freexl.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "common/strfmt.h"
#include "extract/biff.h"
#include "extract/fault_guard.h"
#include "extract/readers.h"

namespace extract {
namespace {

// FreeXL allocates the whole declared grid when it opens a workbook (a
// quarter of a gigabyte for one cell at the last row and column), so at
// most one workbook is open through it at any time.
std::mutex& freexlMutex() {
  static std::mutex m;
  return m;
}

class FreeXLBook {
 public:
  FreeXLBook() = default;
  ~FreeXLBook() {
    if (handle_) freexl_close(handle_);
  }
  FreeXLBook(const FreeXLBook&) = delete;
  FreeXLBook& operator=(const FreeXLBook&) = delete;

  // FreeXL always converts text to UTF-8, the charset this program declares.
  common::Status open(const std::string& path) {
    const int rc = freexl_open(path.c_str(), &handle_);
    if (rc != FREEXL_OK) return common::fail(common::strfmt("xls open: freexl error %d", rc));
    return {};
  }

  unsigned sheetCount() const {
    unsigned n = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &n) != FREEXL_OK) return 0;
    return n;
  }

  // Selects a sheet; false when the workbook has no sheet at that index.
  bool select(unsigned index, std::string& name, unsigned& rows, unsigned& cols) const {
    const auto i = static_cast<unsigned short>(index);
    const char* n = nullptr;
    unsigned short c = 0;
    if (freexl_select_active_worksheet(handle_, i) != FREEXL_OK) return false;
    if (freexl_get_worksheet_name(handle_, i, &n) != FREEXL_OK) return false;
    if (freexl_worksheet_dimensions(handle_, &rows, &c) != FREEXL_OK) return false;
    name = n ? n : "";
    cols = c;
    return true;
  }

  // Display text of a cell of the selected sheet; a cell the reader cannot
  // give is a fault.
  std::string cell(unsigned row, unsigned col) const {
    FreeXL_CellValue v{};
    const int rc = freexl_get_cell_value(handle_, row, static_cast<unsigned short>(col), &v);
    if (rc != FREEXL_OK) throw std::runtime_error(common::strfmt("cell %u,%u: freexl error %d", row, col, rc));
    switch (v.type) {
      case FREEXL_CELL_INT:
        return std::to_string(v.value.int_value);
      case FREEXL_CELL_DOUBLE:
        return formatNumber(false, v.value.double_value);
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        return v.value.text_value ? v.value.text_value : "";
      default:
        return "";
    }
  }

 private:
  const void* handle_ = nullptr;
};

}  // namespace

common::Result<std::string> xlsText(const std::string& path) {
  return guardFaults("xls parse panic: ", [&]() -> common::Result<std::string> {
    std::lock_guard lock(freexlMutex());
    FreeXLBook book;
    if (auto st = book.open(path); !st) return std::unexpected(st.error());
    std::string out;
    const unsigned sheets = book.sheetCount();
    for (unsigned s = 0; s < sheets; ++s) {
      std::string name;
      unsigned rows = 0, cols = 0;
      if (!book.select(s, name, rows, cols)) continue;
      out += "\n# " + name + "\n";
      for (unsigned r = 0; r < rows; ++r) {
        std::string line;
        for (unsigned c = 0; c < cols; ++c) {
          if (c > 0) line += ' ';
          line += book.cell(r, c);
        }
        const std::string_view trimmed = trimSpace(line);
        if (!trimmed.empty()) out.append(trimmed).append("\n");
      }
    }
    return out;
  });
}

common::Result<std::vector<Sheet>> xlsSheets(const std::string& path) {
  if (auto own = biffSheets(path); own && !own->empty()) return own;
  return freexlSheets(path);
}

common::Result<std::vector<Sheet>> freexlSheets(const std::string& path) {
  std::lock_guard lock(freexlMutex());
  FreeXLBook book;
  if (auto st = book.open(path); !st) return std::unexpected(st.error());
  std::vector<Sheet> out;
  const unsigned sheets = book.sheetCount();
  for (unsigned s = 0; s < sheets; ++s) {
    Sheet sheet;
    unsigned rows = 0, cols = 0;
    if (!book.select(s, sheet.Name, rows, cols)) continue;
    const unsigned maxRows = std::min<unsigned>(rows, kSheetMaxRows);
    const unsigned maxCols = std::min<unsigned>(cols, kSheetMaxCells);
    for (unsigned r = 0; r < maxRows; ++r) {
      std::vector<std::string> row;
      row.reserve(maxCols);
      for (unsigned c = 0; c < maxCols; ++c) row.push_back(book.cell(r, c));
      sheet.Rows.push_back(std::move(row));
    }
    out.push_back(std::move(sheet));
  }
  if (out.empty()) return common::fail("no sheets");
  return out;
}

}  // namespace extract
