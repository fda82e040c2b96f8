#include "inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/binary_strings.h"
#include "extract/biff.h"
#include "extract/cfb.h"
#include "extract/decode.h"
#include "extract/legacy_office.h"
#include "extract/markup.h"
#include "extract/pdf_layout.h"
#include "extract/pdf_text.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "extract/xls_fallback.h"

// For fonts a PDF does not embed, poppler asks fontconfig, whose caches
// live until the process ends; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fuzz {
namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

void parseStream(std::string_view stream) {
  auto sheets = extract::parseBIFFWorkbook(stream);
  if (!sheets) return;
  for (const auto& sheet : *sheets) {
    require(common::validUtf8(sheet.Name));
    for (const auto& row : *sheet.Rows) {
      require(common::validUtf8(row.line()));
      auto cells = row.dense(extract::kSheetMaxCells);
      require(cells.size() <= extract::kSheetMaxCells);
      for (const auto& c : cells) require(common::validUtf8(c));
    }
  }
}

}  // namespace

void compoundFile(std::string_view data) {
  auto f = extract::openCFB(std::string(data));
  if (!f) return;
  for (const auto& [name, st] : f->streams()) {
    auto s = f->stream(name);
    require(!s || s->size() <= static_cast<uint64_t>(st.size));
  }
}

void workbook(std::string_view data) {
  if (!data.starts_with("\xD0\xCF\x11\xE0")) {
    parseStream(data);
    return;
  }
  auto f = extract::openCFB(std::string(data));
  if (!f) return;
  auto s = f->stream("Workbook");
  if (!s) s = f->stream("Book");
  if (s) parseStream(*s);
}

// The readers that take a path get the input through a file of this
// process, removed afterwards.
class InputFile {
 public:
  InputFile(std::string_view data, const char* ext)
      : path_("/tmp/fsearch-fuzz-" + std::to_string(::getpid()) + ext) {
    if (std::FILE* f = std::fopen(path_.c_str(), "wb")) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
  }
  ~InputFile() { std::remove(path_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void xlsFallback(std::string_view data) {
  const InputFile file(data, ".xls");
  const std::string& path = file.path();
  if (auto t = extract::xlsText(path)) require(common::validUtf8(*t));
  try {
    if (auto sheets = extract::freexlSheets(path)) {
      for (const auto& s : *sheets) require(s.Rows.size() <= extract::kSheetMaxRows);
    }
  } catch (const std::exception&) {
    // A cell the reader cannot give is a fault Sheets reports.
  }
}

void zipPackages(std::string_view data) {
  const InputFile file(data, ".xlsx");
  for (auto reader : {extract::docxText, extract::xlsxText, extract::pptxText, extract::epubText,
                      extract::odfText}) {
    (void)reader(file.path(), extract::kNoLimit);
  }
  auto bounded = [](const common::Result<std::vector<extract::Sheet>>& sheets) {
    if (!sheets) return;
    for (const auto& s : *sheets) {
      require(s.Rows.size() <= extract::kSheetMaxRows);
      for (const auto& row : s.Rows) require(row.size() <= extract::kSheetMaxCells);
    }
  };
  bounded(extract::xlsxSheets(file.path()));
  bounded(extract::odsSheets(file.path()));
  // The same bytes as a flat OpenDocument file.
  const InputFile flat(data, ".fods");
  (void)extract::odfText(flat.path());
  bounded(extract::odsSheets(flat.path()));
}

void archive(std::string_view data) {
  // The extension picks no reader here, but it names the members' scratch
  // files and the nested archives' kind; one is enough.
  const InputFile file(data, ".zip");
  if (auto t = extract::archiveText(file.path())) {
    require(common::validUtf8(*t));
    require(common::countChars(*t) <= extract::kTextCap);
  }
}

void mail(std::string_view data) {
  for (const char* ext : {".eml", ".mbox"}) {
    const InputFile file(data, ext);
    if (auto t = extract::mailText(file.path())) require(common::validUtf8(*t));
  }
}

void ofdPackage(std::string_view data) {
  const InputFile file(data, ".ofd");
  if (auto t = extract::ofdText(file.path())) require(common::validUtf8(*t));
}

void pdfLayout(std::string_view data) {
  // 2 bytes of media box width, then 9 bytes per run: a character and four
  // signed 16-bit numbers in eighths (x, y, advance, font size).
  static const char* const kChars[] = {" ", "a", "B", "1", ".", "中", "文", "，", "\u00A0", "-"};
  auto i16 = [&](size_t off) {
    return static_cast<int16_t>(static_cast<uint8_t>(data[off]) | static_cast<uint8_t>(data[off + 1]) << 8);
  };
  if (data.size() < 2) return;
  const double media = i16(0) / 8.0;
  std::vector<extract::TextRun> runs;
  for (size_t off = 2; off + 9 <= data.size() && runs.size() < 4096; off += 9) {
    const auto pick = static_cast<uint8_t>(data[off]) % (sizeof kChars / sizeof kChars[0]);
    runs.push_back({kChars[pick], i16(off + 1) / 8.0, i16(off + 3) / 8.0, i16(off + 5) / 8.0, i16(off + 7) / 8.0});
  }
  std::string out;
  extract::layoutPage(runs, media, out);
  require(common::validUtf8(out));
}

void pdfDocument(std::string_view data) {
  const InputFile file(data, ".pdf");
  if (auto t = extract::pdfTextInProcess(file.path())) require(common::validUtf8(*t));
}

void legacyWord(std::string_view data) {
  if (auto t = extract::wordDocumentText(std::string(data))) require(common::validUtf8(*t));
}

void legacyPresentation(std::string_view data) {
  if (auto t = extract::presentationText(std::string(data))) require(common::validUtf8(*t) && !t->empty());
}

void htmlPage(std::string_view data) {
  require(common::validUtf8(extract::htmlText(extract::decodeBytes(data))));
  (void)extract::htmlText(data);
}

// The decoder of pieces, fed pieces of a size the first byte picks and
// restarted in the charset it names, gives what decodeBytes gives.
void piecesAsWhole(std::string_view data, const std::string& whole) {
  const size_t size = data.empty() ? 1 : static_cast<unsigned char>(data[0]) % 16 + 1;
  std::optional<extract::Charset> charset;
  for (int attempt = 0; attempt < 2; ++attempt) {
    extract::PieceDecoder d = charset ? extract::PieceDecoder(*charset) : extract::PieceDecoder();
    std::string out;
    for (size_t at = 0;; at += size) {
      const bool last = at + size >= data.size();
      out += d.feed(data.substr(std::min(at, data.size()), size), last);
      if (last) break;
    }
    if (!d.notUtf8()) {
      require(out == whole);
      return;
    }
    require(attempt == 0);
    charset = d.charset();
  }
}

void textTools(std::string_view data) {
  const std::string decoded = extract::decodeBytes(data);
  require(common::validUtf8(decoded));
  require(decoded.find('\0') == std::string::npos);
  piecesAsWhole(data, decoded);
  require(common::validUtf8(extract::BinaryStrings(data)));
  (void)extract::tagStrip(data);
  (void)extract::rtfStrip(data);
}

}  // namespace fuzz
