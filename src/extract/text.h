// Text: the one door through which a file becomes searchable text.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "extract/formats.h"

namespace extract {

// Longest text Text returns, in characters.
inline constexpr size_t kTextCap = 1'000'000;

// The file's text by the reader chain of its extension's row in the table
// of formats (formats.h); at most kTextCap characters. Never throws: a
// reader's fault becomes "extract panic: ...". No more than maxBytes of the
// file are read: a file found longer fails with code TooBig.
common::Result<std::string> Text(const std::string& path, int64_t maxBytes = kNoLimit);

// The text of a file read as the table's row for ext reads it (its bytes
// decoded when ext has no row), without Text's guard and cap, always valid
// UTF-8: for readers that hand on the parts of a file (archive members,
// mail attachments).
common::Result<std::string> textAs(const std::string& path, std::string_view ext,
                                   int64_t maxBytes = kNoLimit);

// Text with the chain's readers taken from readers instead.
common::Result<std::string> textWith(const std::string& path, const Readers& readers,
                                     int64_t maxBytes = kNoLimit);

}  // namespace extract
