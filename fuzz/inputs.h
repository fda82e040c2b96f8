// What each fuzz target does with one input. Shared by the libFuzzer
// targets and by the test that replays the inputs they once crashed on.
// A broken invariant ends the process (__builtin_trap).
#pragma once

#include <string_view>

namespace fuzz {

// Compound file reader: open, then read every stream listed.
void compoundFile(std::string_view data);
// BIFF8 parser: a compound file's "Workbook"/"Book" stream or a bare record
// stream, down to text lines and grid rows.
void workbook(std::string_view data);
// The fallback .xls reader (FreeXL) through xlsText and freexlSheets: the
// bytes are written to a file of this process first.
void xlsFallback(std::string_view data);
// The zip-packaged readers (docx, xlsx, pptx, epub, OpenDocument text;
// xlsx and ods grids) on the bytes written to a file of this process, and
// the OpenDocument reader on them as a flat file.
void zipPackages(std::string_view data);
// PDF page layout: the bytes decode into a media box width and positioned
// one-character runs.
void pdfLayout(std::string_view data);
// PDF text as the index reads it (poppler and the page layout), in this
// process: the child process the index reads it in would hide a crash
// from the fuzzer. The bytes are written to a file of this process first.
void pdfDocument(std::string_view data);
// Legacy Word text from a compound file's WordDocument and table streams.
void legacyWord(std::string_view data);
// Legacy PowerPoint text from a compound file's PowerPoint Document stream.
void legacyPresentation(std::string_view data);
// An HTML page through the HTML parser, as decoded and as raw bytes.
void htmlPage(std::string_view data);
// Archives through libarchive, the bytes written to a file of this process
// under each archive extension (libarchive picks the format by the bytes).
void archive(std::string_view data);
// A mail message and a mailbox through GMime.
void mail(std::string_view data);
// An OFD package.
void ofdPackage(std::string_view data);
// decodeBytes, whole and in pieces, BinaryStrings, tagStrip, rtfStrip.
void textTools(std::string_view data);

}  // namespace fuzz
