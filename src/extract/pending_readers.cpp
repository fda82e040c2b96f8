// Readers whose structured form is not built yet: they read the file
// through the strings pass, so their rows of the dispatch table already
// behave like a best-effort reader.
#include "extract/binary_strings.h"
#include "extract/readers.h"

namespace extract {

common::Result<std::string> docxText(const std::string& path) { return binaryFileText(path); }
common::Result<std::string> xlsxText(const std::string& path) { return binaryFileText(path); }
common::Result<std::string> pptxText(const std::string& path) { return binaryFileText(path); }
common::Result<std::string> epubText(const std::string& path) { return binaryFileText(path); }
common::Result<std::string> biffText(const std::string& path) { return binaryFileText(path); }
common::Result<std::string> xlsText(const std::string& path) { return binaryFileText(path); }

}  // namespace extract
