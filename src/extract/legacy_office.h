// Text of legacy Word (.doc) and PowerPoint (.ppt) files, read from their
// own structures inside the compound file rather than by the strings pass.
// These parse a compound file already in memory; the readers docText and
// pptText (readers.h) load the file and hand its bytes over. The bytes are
// taken by value because the compound file reader keeps them while it
// reads: a loaded file moves in without a copy. Never throws: a fault
// becomes "doc parse panic: ..." or "ppt parse panic: ...".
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
