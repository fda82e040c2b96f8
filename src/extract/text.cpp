#include "extract/text.h"

#include <algorithm>
#include <array>

#include "common/utf8.h"
#include "extract/binary_strings.h"
#include "extract/decode.h"
#include "common/fault_guard.h"
#include "extract/markup.h"
#include "extract/readers.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace extract {
namespace {

using common::Result;

constexpr size_t kMinUseful = 8;  // bytes; shorter structured text falls back

// A reader followed by zero or more fallbacks, each taken when the result
// so far failed or is shorter than kMinUseful.
Result<std::string> withFallbacks(const std::string& path, std::initializer_list<Reader> chain) {
  Result<std::string> r = common::fail("no reader");
  bool first = true;
  for (Reader reader : chain) {
    if (!first && r && r->size() >= kMinUseful) break;
    r = reader(path);
    first = false;
  }
  return r;
}

template <class Fn>
Result<std::string> readThen(const std::string& path, Fn&& convert) {
  auto data = platform::readWholeFile(path);
  if (!data) return std::unexpected(data.error());
  return convert(*data);
}

Result<std::string> dispatch(const std::string& path, const Readers& r) {
  const std::string ext = platform::extOf(path);
  if (ext == ".docx") return withFallbacks(path, {r.docx});
  if (ext == ".wps") return withFallbacks(path, {r.docx, r.binary});
  if (ext == ".xlsx" || ext == ".xlsm") return withFallbacks(path, {r.xlsx});
  if (ext == ".et") return withFallbacks(path, {r.xlsx, r.binary});
  if (ext == ".pptx" || ext == ".dps") return withFallbacks(path, {r.pptx, r.binary});
  if (ext == ".epub") return withFallbacks(path, {r.epub});
  static constexpr std::array<std::string_view, 6> kOpenDocument{".odt", ".ods", ".odp",
                                                                 ".fodt", ".fods", ".fodp"};
  if (std::find(kOpenDocument.begin(), kOpenDocument.end(), ext) != kOpenDocument.end()) {
    return withFallbacks(path, {r.odf});
  }
  if (ext == ".xls") return withFallbacks(path, {r.biff, r.xls, r.binary});
  if (ext == ".pdf") return withFallbacks(path, {r.pdf});
  if (ext == ".rtf") return readThen(path, [](const std::string& b) { return rtfStrip(b); });
  if (ext == ".htm" || ext == ".html") {
    return readThen(path, [](const std::string& b) { return htmlText(decodeBytes(b)); });
  }
  if (ext == ".doc") return withFallbacks(path, {r.doc, r.binary});
  if (ext == ".ppt") return withFallbacks(path, {r.ppt, r.binary});
  if (ext == ".xml") return readThen(path, [](const std::string& b) { return tagStrip(decodeBytes(b)); });
  static constexpr std::array<std::string_view, 6> kStringsOnly{
      ".xlsb", ".mobi", ".azw", ".azw3", ".djvu", ".mmap"};
  if (std::find(kStringsOnly.begin(), kStringsOnly.end(), ext) != kStringsOnly.end()) {
    return withFallbacks(path, {r.binary});
  }
  return readThen(path, [](const std::string& b) { return decodeBytes(b); });
}

}  // namespace

const std::vector<std::string>& SupportedExts() {
  static const std::vector<std::string> kExts{
      ".xlsx", ".xls", ".xlsm", ".xlsb", ".et", ".docx", ".doc", ".wps", ".pptx", ".ppt",
      ".dps", ".epub", ".mobi", ".azw", ".azw3", ".djvu", ".pdf", ".txt", ".csv", ".md",
      ".tex", ".log", ".json", ".xml", ".html", ".htm", ".rtf", ".mmap",
      // OpenDocument, zipped and flat.
      ".odt", ".ods", ".odp", ".fodt", ".fods", ".fodp"};
  return kExts;
}

bool isSupportedExt(std::string_view ext) {
  const auto& exts = SupportedExts();
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

const Readers& defaultReaders() {
  static const Readers kReaders{docxText, xlsxText, pptxText, epubText,
                                biffText, xlsText,  pdfText,  binaryFileText,
                                docText,  pptText,  odfText};
  return kReaders;
}

Result<std::string> textWith(const std::string& path, const Readers& readers) {
  return common::guardFaults("extract panic: ", [&]() -> Result<std::string> {
    auto r = dispatch(path, readers);
    if (!r) return r;
    // Only a text of more bytes than the cap can have more characters.
    if (r->size() > kTextCap && common::countChars(*r) > kTextCap) {
      return common::firstChars(*r, kTextCap);
    }
    return r;
  });
}

Result<std::string> Text(const std::string& path) { return textWith(path, defaultReaders()); }

}  // namespace extract
