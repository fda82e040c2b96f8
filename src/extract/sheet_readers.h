// The workbook readers behind Sheets, one per package kind.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "extract/sheets.h"

namespace extract {

// Zip-packaged workbooks (.xlsx, .xlsm, .et).
common::Result<std::vector<Sheet>> xlsxSheets(const std::string& path);

// OpenDocument spreadsheets (.ods, and the flat .fods).
common::Result<std::vector<Sheet>> odsSheets(const std::string& path);

// Legacy BIFF workbooks (.xls).
common::Result<std::vector<Sheet>> xlsSheets(const std::string& path);

}  // namespace extract
