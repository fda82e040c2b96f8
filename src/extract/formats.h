// The formats that get indexed, one row per extension: the readers its
// text is tried with, its sheet reader, and the kind of file it is. The
// supported extensions, Text's choice of reader, Sheets' choice of sheet
// reader and the window's type groups all come from this one table.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/readers.h"

namespace extract {

// The kinds of file a search can be narrowed to.
enum class FileKind { Spreadsheet, Document, Pdf, Slides, Ebook, TextAndCode, Image, Mail, Archive };

// Readers tried in order, unused places empty: a later one runs only when
// the text so far failed or is shorter than kMinUseful bytes.
using ReaderChain = std::array<Reader Readers::*, 3>;

inline constexpr size_t kMinUseful = 8;

struct Format {
  std::string_view Ext;  // lower case with dot
  FileKind Kind;
  ReaderChain Chain;
  SheetReader Sheets = nullptr;  // none: not shown as a grid
};

// Every row, grouped by kind, in the order the type filter lists them.
std::span<const Format> Formats();

// The row of ext (lower case, with dot); null for an extension not indexed.
const Format* formatOf(std::string_view ext);

// The extension by which a path's file is looked up in the table: the tail
// from the last "." of its name, lower-cased, or from the dot before it when
// the table has a row for that longer tail (".tar.gz"); empty when the name
// has no dot. Every lookup by path (the scan, Text, Sheets, the stored
// extension the type filter matches) goes through it.
std::string formatExt(std::string_view path);

// The chain of a file whose extension has no row: its bytes decoded.
inline constexpr ReaderChain kUnlistedChain{&Readers::plain};

// Is ext (lower case, with dot) one of the extensions that get indexed?
bool isSupportedExt(std::string_view ext);

// The indexed extensions, in table order.
const std::vector<std::string>& SupportedExts();

// The extensions of one kind, in table order.
std::vector<std::string_view> extsOfKind(FileKind kind);

}  // namespace extract
