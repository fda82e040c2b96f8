// Readers whose structured form is not built yet: they read the file
// through the strings pass, so their rows of the dispatch table already
// behave like a best-effort reader.
#include "extract/binary_strings.h"
#include "extract/readers.h"
#include "extract/sheet_readers.h"

namespace extract {

common::Result<std::string> biffText(const std::string& path) { return binaryFileText(path); }
common::Result<std::string> xlsText(const std::string& path) { return binaryFileText(path); }

// Legacy workbooks have no grid reader yet: Sheets reports this error.
common::Result<std::vector<Sheet>> xlsSheets(const std::string&) {
  return common::fail("legacy workbook reader not built");
}

}  // namespace extract
