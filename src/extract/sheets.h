// Workbooks as bounded grids of cell texts, for the grid preview.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace extract {

inline constexpr size_t kSheetMaxRows = 5000;
inline constexpr size_t kSheetMaxCells = 128;

struct Sheet {
  std::string Name;
  // Rows of cell texts; rows may differ in length. At most kSheetMaxRows
  // rows of kSheetMaxCells cells.
  std::vector<std::vector<std::string>> Rows;
};

// The sheets of a workbook in workbook order, by the sheet reader of its
// extension's row in the table of formats (formats.h); "not a spreadsheet:
// .ext" for a format without one. Never throws: a fault becomes
// "sheets panic: ...".
common::Result<std::vector<Sheet>> Sheets(const std::string& path);

}  // namespace extract
