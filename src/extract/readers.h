// The readers behind Text and Sheets, all of one shape: a reader takes a
// file's full path and returns its text (or its sheets) or the reader's
// error. Which reader a file gets is decided by the table in formats.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "extract/binary_strings.h"
#include "extract/sheets.h"
#include "platform/files.h"

namespace extract {

// A reader reads no more than maxBytes of the file (plus one byte, to tell
// that it is longer), however the file grows while it is read; past that it
// fails with code TooBig. Readers that open a package at its directory read
// only what the directory names and ignore it.
using Reader = common::Result<std::string> (*)(const std::string& path, int64_t maxBytes);
inline constexpr int64_t kNoLimit = platform::kNoReadLimit;
using SheetReader = common::Result<std::vector<Sheet>> (*)(const std::string& path);

// Text readers.
common::Result<std::string> docxText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> xlsxText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> pptxText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> epubText(const std::string& path, int64_t maxBytes = kNoLimit);
// Legacy workbooks by the own BIFF8 reader; "biff: no text extracted"
// when no cell holds text.
common::Result<std::string> biffText(const std::string& path, int64_t maxBytes = kNoLimit);
// Legacy workbooks by the fallback reader (FreeXL), in a child process;
// a fault there becomes "xls parse panic: ...".
common::Result<std::string> xlsText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> pdfText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> docText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> pptText(const std::string& path, int64_t maxBytes = kNoLimit);
// OpenDocument text, spreadsheets and presentations, zipped or flat.
common::Result<std::string> odfText(const std::string& path, int64_t maxBytes = kNoLimit);
// Plain text files: the bytes decoded as decodeBytes does.
common::Result<std::string> plainFileText(const std::string& path, int64_t maxBytes = kNoLimit);
// RTF declares its own code page: rtfStrip takes the raw bytes. HTML and
// XML go through htmlText and tagStrip once decoded.
common::Result<std::string> rtfFileText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> htmlFileText(const std::string& path, int64_t maxBytes = kNoLimit);
common::Result<std::string> xmlFileText(const std::string& path, int64_t maxBytes = kNoLimit);
// Archives (.zip, .7z, .rar, .tar and its compressed forms) through
// libarchive: each member of an indexed kind by its own reader, after a
// line with its path; archives inside are read one level deep. Bounded by
// kArchiveMembers members, kArchiveBytes bytes inflated in all and
// kArchiveMemberBytes per member; encrypted members are passed over with
// a note (reader_notes.h).
common::Result<std::string> archiveText(const std::string& path, int64_t maxBytes = kNoLimit);
inline constexpr size_t kArchiveMembers = 1000;
inline constexpr int64_t kArchiveBytes = int64_t{256} << 20;
inline constexpr int64_t kArchiveMemberBytes = int64_t{64} << 20;
// E-mail saved as a message (.eml) or a mailbox of them (.mbox) through
// GMime: each message's headers, its body, and its attachments of indexed
// kinds by their own readers after a line with the file name.
common::Result<std::string> mailText(const std::string& path, int64_t maxBytes = kNoLimit);
// OFD fixed-layout documents (GB/T 33190): the text objects of each page
// (and of the templates it draws on) laid out in reading order as PDF text
// is, each page's annotations after it, custom tags at the end.
common::Result<std::string> ofdText(const std::string& path, int64_t maxBytes = kNoLimit);
// The strings pass is binaryFileText (binary_strings.h).
// Kinds whose text only recognition gives (images): no text, no error.
common::Result<std::string> noText(const std::string& path, int64_t maxBytes = kNoLimit);

// The text readers a format's chain can name. Text uses them as they are;
// tests replace some to see which reader a file reaches.
struct Readers {
  Reader docx = docxText;
  Reader xlsx = xlsxText;
  Reader pptx = pptxText;
  Reader epub = epubText;
  Reader biff = biffText;
  Reader xls = xlsText;
  Reader pdf = pdfText;
  Reader binary = binaryFileText;
  Reader doc = docText;
  Reader ppt = pptText;
  Reader odf = odfText;
  Reader plain = plainFileText;
  Reader rtf = rtfFileText;
  Reader html = htmlFileText;
  Reader xml = xmlFileText;
  Reader none = noText;
  Reader archive = archiveText;
  Reader mail = mailText;
  Reader ofd = ofdText;
};

// Sheet readers, each bounded to kSheetMaxRows rows of kSheetMaxCells cells.
// Zip-packaged workbooks (.xlsx, .xlsm, .et).
common::Result<std::vector<Sheet>> xlsxSheets(const std::string& path);
// OpenDocument spreadsheets (.ods, and the flat .fods); "no sheets" for a
// document that is not a spreadsheet.
common::Result<std::vector<Sheet>> odsSheets(const std::string& path);
// Legacy BIFF workbooks (.xls): the own reader's sheets when it yields at
// least one, else the fallback reader's (freexlSheets, xls_fallback.h).
// Errors: the fallback reader's open error, "no sheets". A fault of the
// fallback reader is thrown for Sheets' guard to report.
common::Result<std::vector<Sheet>> xlsSheets(const std::string& path);

}  // namespace extract
