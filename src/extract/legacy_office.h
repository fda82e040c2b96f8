// Text of legacy Word (.doc) and PowerPoint (.ppt) files, read from their
// own structures inside the compound file rather than by the strings pass.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace extract {

// The stories of a Word 97-2003 document (main text, footnotes, headers,
// comments, endnotes, text boxes) in the document's own order, one line
// per paragraph, table cells split by tabs, field instructions dropped.
// Encrypted documents and older Word versions fail.
common::Result<std::string> wordDocumentText(std::string compoundFile);

// The text of a PowerPoint 97-2003 presentation's slides, each followed by
// its notes, in slide order; masters and layouts are left out.
common::Result<std::string> presentationText(std::string compoundFile);

// Trims every line and drops the empty ones.
std::string tidyLines(std::string_view text);

}  // namespace extract
