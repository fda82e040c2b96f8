// The fallback reader of legacy .xls workbooks (FreeXL), for files the own
// BIFF8 reader rejects. Its text reader (xlsText) and the .xls sheet reader
// (xlsSheets) are declared with the other readers in readers.h.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "extract/sheets.h"

namespace extract {

// The fallback half of xlsSheets alone: the workbook as FreeXL reads it,
// every row index from 0 and every column up to the sheet's last, at most
// kSheetMaxRows rows of kSheetMaxCells cells. Errors: FreeXL's open error,
// "no sheets". A fault or crash of FreeXL is thrown.
common::Result<std::vector<Sheet>> freexlSheets(const std::string& path);

}  // namespace extract
