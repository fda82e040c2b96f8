#include "inputs.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/utf8.h"
#include "extract/binary_strings.h"
#include "extract/biff.h"
#include "extract/cfb.h"
#include "extract/decode.h"
#include "extract/markup.h"
#include "extract/readers.h"
#include "extract/xls_fallback.h"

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

void xlsFallback(std::string_view data) {
  static const std::string path = "/tmp/fsearch-fuzz-" + std::to_string(::getpid()) + ".xls";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  if (auto t = extract::xlsText(path)) require(common::validUtf8(*t));
  try {
    if (auto sheets = extract::freexlSheets(path)) {
      for (const auto& s : *sheets) require(s.Rows.size() <= extract::kSheetMaxRows);
    }
  } catch (const std::exception&) {
    // A cell the reader cannot give is a fault Sheets reports.
  }
  std::remove(path.c_str());
}

void textTools(std::string_view data) {
  require(common::validUtf8(extract::decodeBytes(data)));
  require(common::validUtf8(extract::BinaryStrings(data)));
  (void)extract::tagStrip(data);
  (void)extract::rtfStrip(data);
}

}  // namespace fuzz
