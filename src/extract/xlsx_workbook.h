// A streaming reader of zip-packaged workbooks (.xlsx, .xlsm, .et): sheet
// names in workbook order and, per sheet, a row iterator that parses the
// sheet part piece by piece, so a sheet of any length is read in bounded
// memory. Cells come out as display texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace extract {

struct XlsxBook;
class XlsxRowParser;

// Rows of one sheet: every row number from 1 up to the sheet's last row
// element, rows without cells as empty lists. Keeps its workbook's archive
// open through a pointer: the workbook must outlive it.
class XlsxRows {
 public:
  XlsxRows(XlsxRows&&) noexcept;
  XlsxRows& operator=(XlsxRows&&) noexcept;
  ~XlsxRows();

  // Moves to the next row number; false after the last row element, and
  // after a row whose cells failed.
  bool next();
  // The current row's display texts, column A at index 0, "" for empty
  // columns before the last cell that has a value or a formula. Fails when
  // the sheet part broke off before this row could be read.
  common::Result<std::vector<std::string>> cells() const;
  // 1-based number of the current row.
  int64_t rowNumber() const { return current_; }

 private:
  friend class XlsxWorkbook;
  explicit XlsxRows(std::unique_ptr<XlsxRowParser> p);
  std::unique_ptr<XlsxRowParser> parser_;
  int64_t current_ = 0;
  std::vector<std::string> row_;
  bool failed_ = false;
  bool done_ = false;
};

class XlsxWorkbook {
 public:
  XlsxWorkbook(XlsxWorkbook&&) noexcept;
  XlsxWorkbook& operator=(XlsxWorkbook&&) noexcept;
  ~XlsxWorkbook();

  // Opens the package and reads its workbook, shared strings and styles.
  // Fails with the archive's error, "workbook.xml not found", or the
  // workbook part's parse error.
  static common::Result<XlsxWorkbook> open(const std::string& path);

  // Sheet names in workbook order.
  std::vector<std::string> sheetNames() const;

  // Opens the rows of the named sheet: fails when the sheet or its part is
  // missing or the part is not XML up to its first row.
  common::Result<XlsxRows> rows(std::string_view sheet) const;

 private:
  explicit XlsxWorkbook(std::unique_ptr<XlsxBook> b);
  std::unique_ptr<XlsxBook> book_;
};

}  // namespace extract
