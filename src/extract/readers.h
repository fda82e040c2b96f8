// The structured readers that Text dispatches to. Each takes a full path
// and returns the file's text or the reader's error.
#pragma once

#include <string>

#include "common/error.h"

namespace extract {

common::Result<std::string> docxText(const std::string& path);
common::Result<std::string> xlsxText(const std::string& path);
common::Result<std::string> pptxText(const std::string& path);
common::Result<std::string> epubText(const std::string& path);
common::Result<std::string> biffText(const std::string& path);
common::Result<std::string> xlsText(const std::string& path);
common::Result<std::string> pdfText(const std::string& path);
common::Result<std::string> docText(const std::string& path);
common::Result<std::string> pptText(const std::string& path);
// OpenDocument text, spreadsheets and presentations, zipped or flat.
common::Result<std::string> odfText(const std::string& path);

}  // namespace extract
