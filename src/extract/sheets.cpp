/*
 * Finds the format row for the path's extension and runs that row's sheet reader inside a fault
 * guard; a missing row or null reader is an error.
 */
#include "extract/sheets.h"

#include "common/fault_guard.h"
#include "extract/formats.h"

namespace extract {

common::Result<std::vector<Sheet>> Sheets(const std::string& path) {
  return common::guardFaults("sheets panic: ", [&]() -> common::Result<std::vector<Sheet>> {
    const std::string ext = formatExt(path);
    const Format* format = formatOf(ext);
    if (format == nullptr || format->Sheets == nullptr) return common::fail("not a spreadsheet: " + ext);
    return format->Sheets(path);
  });
}

}  // namespace extract
