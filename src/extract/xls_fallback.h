// The fallback reader of legacy .xls workbooks (FreeXL), for files the own
// BIFF8 reader rejects.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "extract/sheet_readers.h"
#include "extract/sheets.h"

namespace extract {

// xlsSheets (sheet_readers.h), the .xls path of Sheets: the own reader's
// sheets when it yields at least one, else the fallback reader's, every row
// index from 0 and every column up to the sheet's last, at most
// kSheetMaxRows rows of kSheetMaxCells cells. Errors: the fallback reader's
// open error, "no sheets". A fault of the fallback reader is thrown for
// Sheets' guard to report.

// The fallback half of xlsSheets alone: the workbook as FreeXL reads it.
common::Result<std::vector<Sheet>> freexlSheets(const std::string& path);

}  // namespace extract
