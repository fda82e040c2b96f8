/*
 * Answers questions about file extensions from one constant table, which nothing changes at run
 * time. Lookups scan the rows in order and compare exactly, so callers pass the extension in lower
 * case with its dot. A path is first reduced to such an extension, and that step consults the same
 * table to tell whether a two-part ending counts as one. The listing functions walk the rows too,
 * so the order of the rows is the order callers see.
 */
#include "extract/formats.h"

#include <algorithm>
#include <array>

#include "platform/paths.h"

namespace extract {
namespace {

using R = Readers;
using enum FileKind;

// Places left out of a chain become null member pointers, so ".pdf" holds one reader and two
// nulls; a row without a fourth value gets a null sheet reader.
constexpr Format kFormats[] = {
    {".xlsx", Spreadsheet, {&R::xlsx}, xlsxSheets},
    {".xls", Spreadsheet, {&R::biff, &R::xls, &R::binary}, xlsSheets},
    {".xlsm", Spreadsheet, {&R::xlsx}, xlsxSheets},
    {".xlsb", Spreadsheet, {&R::binary}},
    {".et", Spreadsheet, {&R::xlsx, &R::binary}, xlsxSheets},
    {".ods", Spreadsheet, {&R::odf}, odsSheets},
    {".fods", Spreadsheet, {&R::odf}, odsSheets},
    {".docx", Document, {&R::docx}},
    {".doc", Document, {&R::doc, &R::binary}},
    {".wps", Document, {&R::docx, &R::binary}},
    {".odt", Document, {&R::odf}},
    {".fodt", Document, {&R::odf}},
    {".pdf", Pdf, {&R::pdf}},
    {".ofd", Pdf, {&R::ofd}},
    {".pptx", Slides, {&R::pptx, &R::binary}},
    {".ppt", Slides, {&R::ppt, &R::binary}},
    {".dps", Slides, {&R::pptx, &R::binary}},
    {".odp", Slides, {&R::odf}},
    {".fodp", Slides, {&R::odf}},
    {".epub", Ebook, {&R::epub}},
    {".mobi", Ebook, {&R::binary}},
    {".azw", Ebook, {&R::binary}},
    {".azw3", Ebook, {&R::binary}},
    {".djvu", Ebook, {&R::binary}},
    {".txt", TextAndCode, {&R::plain}},
    {".csv", TextAndCode, {&R::plain}},
    {".md", TextAndCode, {&R::plain}},
    {".tex", TextAndCode, {&R::plain}},
    {".log", TextAndCode, {&R::plain}},
    {".json", TextAndCode, {&R::plain}},
    {".xml", TextAndCode, {&R::xml}},
    {".html", TextAndCode, {&R::html}},
    {".htm", TextAndCode, {&R::html}},
    {".rtf", TextAndCode, {&R::rtf}},
    {".mmap", TextAndCode, {&R::binary}},
    // Found by name at once; their text comes from the recognition lane.
    {".jpg", Image, {&R::none}},
    {".jpeg", Image, {&R::none}},
    {".png", Image, {&R::none}},
    {".tif", Image, {&R::none}},
    {".tiff", Image, {&R::none}},
    {".bmp", Image, {&R::none}},
    {".eml", Mail, {&R::mail}},
    {".mbox", Mail, {&R::mail}},
    {".zip", Archive, {&R::archive}},
    {".7z", Archive, {&R::archive}},
    {".rar", Archive, {&R::archive}},
    {".tar", Archive, {&R::archive}},
    {".tar.gz", Archive, {&R::archive}},
    {".tgz", Archive, {&R::archive}},
    {".tar.xz", Archive, {&R::archive}},
};

}  // namespace

std::span<const Format> Formats() { return kFormats; }

const Format* formatOf(std::string_view ext) {
  // The iterator is a plain pointer into the static array, so the result stays valid for the whole
  // run. If an extension had two rows, the first would win.
  const auto* it = std::find_if(std::begin(kFormats), std::end(kFormats),
                                [&](const Format& f) { return f.Ext == ext; });
  return it == std::end(kFormats) ? nullptr : it;
}

std::string formatExt(std::string_view path) {
  std::string ext = platform::extOf(path);
  if (ext.empty()) return ext;
  // One dot further back, within the name: a row such as ".tar.gz".
  const std::string_view head = path.substr(0, path.size() - ext.size());
  // For "a.tar.gz", ext is ".gz" and head "a.tar", which gives ".tar"; the joined ".tar.gz" has a
  // row and is returned. For "a.v2.txt", ".v2.txt" has none, so ".txt" is. The cut that makes head
  // relies on ext being as long as the tail it came from.
  std::string longer = platform::extOf(head);
  if (!longer.empty() && formatOf(longer + ext) != nullptr) return longer + ext;
  // This may be an extension without a row, such as ".gz" from "a.gz", so callers still have to
  // check the lookup for null.
  return ext;
}

bool isSupportedExt(std::string_view ext) { return formatOf(ext) != nullptr; }

const std::vector<std::string>& SupportedExts() {
  // Built on the first call, once even when threads race for it; later calls share the same
  // vector.
  static const std::vector<std::string> kExts = [] {
    std::vector<std::string> out;
    for (const Format& f : kFormats) out.emplace_back(f.Ext);
    return out;
  }();
  return kExts;
}

std::vector<std::string_view> extsOfKind(FileKind kind) {
  // The views point at the table's string literals, so they outlive this vector.
  std::vector<std::string_view> out;
  for (const Format& f : kFormats) {
    if (f.Kind == kind) out.push_back(f.Ext);
  }
  return out;
}

}  // namespace extract
