// Text: the one door through which a file becomes searchable text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace extract {

// Longest text Text returns, in characters.
inline constexpr size_t kTextCap = 1'000'000;

// The file's text by its extension, with fallbacks; at most kTextCap
// characters. Never throws: a reader's fault becomes "extract panic: ...".
common::Result<std::string> Text(const std::string& path);

// Is ext (lower case, with dot) one of the extensions that get indexed?
bool isSupportedExt(std::string_view ext);

// The indexed extensions, in a fixed order.
const std::vector<std::string>& SupportedExts();

using Reader = common::Result<std::string> (*)(const std::string&);

// The readers Text dispatches to; tests replace them to probe the table.
struct Readers {
  Reader docx, xlsx, pptx, epub, biff, xls, pdf, binary, doc, ppt, odf;
};
const Readers& defaultReaders();
common::Result<std::string> textWith(const std::string& path, const Readers& r);

}  // namespace extract
