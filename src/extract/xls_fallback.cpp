#include "extract/xls_fallback.h"

#include <freexl.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "common/strfmt.h"
#include "common/utf8.h"
#include "extract/biff.h"
#include "common/fault_guard.h"
#include "extract/readers.h"
#include "extract/span_reader.h"
#include "platform/isolated.h"

namespace extract {
namespace {

// FreeXL allocates the whole declared grid when it opens a workbook (a
// quarter of a gigabyte for one cell at the last row and column), so at
// most one workbook is open through it at any time. It also reads past its
// buffers on some malformed files (found by fuzzing), so it runs in a
// child process: a crash there ends the child, not the indexer.
std::mutex& freexlMutex() {
  static std::mutex m;
  return m;
}

class FreeXLBook {
 public:
  FreeXLBook() = default;
  ~FreeXLBook() {
    if (handle_) freexl_close(handle_);
  }
  FreeXLBook(const FreeXLBook&) = delete;
  FreeXLBook& operator=(const FreeXLBook&) = delete;

  // FreeXL always converts text to UTF-8, the charset this program declares.
  common::Status open(const std::string& path) {
    const int rc = freexl_open(path.c_str(), &handle_);
    if (rc != FREEXL_OK) return common::fail(common::strfmt("xls open: freexl error %d", rc));
    return {};
  }

  unsigned sheetCount() const {
    unsigned n = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &n) != FREEXL_OK) return 0;
    return n;
  }

  // Selects a sheet; false when the workbook has no sheet at that index.
  bool select(unsigned index, std::string& name, unsigned& rows, unsigned& cols) const {
    const auto i = static_cast<unsigned short>(index);
    const char* n = nullptr;
    unsigned short c = 0;
    if (freexl_select_active_worksheet(handle_, i) != FREEXL_OK) return false;
    if (freexl_get_worksheet_name(handle_, i, &n) != FREEXL_OK) return false;
    if (freexl_worksheet_dimensions(handle_, &rows, &c) != FREEXL_OK) return false;
    name = n ? n : "";
    cols = c;
    return true;
  }

  // Display text of a cell of the selected sheet; a cell the reader cannot
  // give is a fault.
  std::string cell(unsigned row, unsigned col) const {
    FreeXL_CellValue v{};
    const int rc = freexl_get_cell_value(handle_, row, static_cast<unsigned short>(col), &v);
    if (rc != FREEXL_OK) throw std::runtime_error(common::strfmt("cell %u,%u: freexl error %d", row, col, rc));
    switch (v.type) {
      case FREEXL_CELL_INT:
        return std::to_string(v.value.int_value);
      case FREEXL_CELL_DOUBLE:
        return formatNumber(false, v.value.double_value);
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        return v.value.text_value ? v.value.text_value : "";
      default:
        return "";
    }
  }

 private:
  const void* handle_ = nullptr;
};


// Longest a workbook may take in FreeXL; a minute's work for the largest
// files that get indexed is far below it.
constexpr int kFreeXLTimeoutSeconds = 300;

// The child's answer: 'E' and an open error, or 'T' and the result.
constexpr char kOpenError = 'E';
constexpr char kResult = 'T';

std::string textOf(FreeXLBook& book) {
  std::string out;
  const unsigned sheets = book.sheetCount();
  for (unsigned s = 0; s < sheets; ++s) {
    std::string name;
    unsigned rows = 0, cols = 0;
    if (!book.select(s, name, rows, cols)) continue;
    out += "\n# " + name + "\n";
    for (unsigned r = 0; r < rows; ++r) {
      std::string line;
      for (unsigned c = 0; c < cols; ++c) {
        if (c > 0) line += ' ';
        line += book.cell(r, c);
      }
      const std::string_view trimmed = common::trimSpace(line);
      if (!trimmed.empty()) out.append(trimmed).append("\n");
    }
  }
  return out;
}

void putString(std::string& out, std::string_view s) {
  const auto n = static_cast<uint32_t>(s.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i));
  out += s;
}

// Sheets as length-prefixed strings: count, then per sheet its name, row
// count, and per row its cell count and cells.
std::string sheetsOf(FreeXLBook& book) {
  std::string out;
  const unsigned sheets = book.sheetCount();
  uint32_t added = 0;
  std::string body;
  for (unsigned s = 0; s < sheets; ++s) {
    std::string name;
    unsigned rows = 0, cols = 0;
    if (!book.select(s, name, rows, cols)) continue;
    const unsigned maxRows = std::min<unsigned>(rows, kSheetMaxRows);
    const unsigned maxCols = std::min<unsigned>(cols, kSheetMaxCells);
    putString(body, name);
    putString(body, std::to_string(maxRows));
    for (unsigned r = 0; r < maxRows; ++r) {
      putString(body, std::to_string(maxCols));
      for (unsigned c = 0; c < maxCols; ++c) putString(body, book.cell(r, c));
    }
    ++added;
  }
  putString(out, std::to_string(added));
  return out + body;
}

class SheetDecoder {
 public:
  explicit SheetDecoder(std::string_view data) : r_(data) {}
  std::string str() {
    const uint32_t n = r_.u32(pos_);
    std::string s(r_.bytes(pos_ + 4, n));
    pos_ += 4 + uint64_t{n};
    return s;
  }
  unsigned count() { return static_cast<unsigned>(std::stoul(str())); }

 private:
  SpanReader r_;
  uint64_t pos_ = 0;
};

std::vector<Sheet> decodeSheets(std::string_view data) {
  SheetDecoder d(data);
  std::vector<Sheet> out(d.count());
  for (Sheet& sheet : out) {
    sheet.Name = d.str();
    sheet.Rows.resize(d.count());
    for (auto& row : sheet.Rows) {
      row.resize(d.count());
      for (auto& cell : row) cell = d.str();
    }
  }
  return out;
}

// Opens the workbook in a child process and runs read there. An open
// error is returned; a fault or crash of the reader is thrown.
common::Result<std::string> withBook(const std::string& path, std::string (*read)(FreeXLBook&)) {
  std::lock_guard lock(freexlMutex());
  auto answer = platform::runIsolated([&]() -> std::string {
    FreeXLBook book;
    if (auto st = book.open(path); !st) return kOpenError + st.error().message;
    return kResult + read(book);
  }, kFreeXLTimeoutSeconds);
  if (!answer) throw std::runtime_error("freexl: " + answer.error().message);
  if (answer->empty() || (*answer)[0] != kResult) return common::fail(answer->empty() ? "" : answer->substr(1));
  return answer->substr(1);
}

}  // namespace

common::Result<std::string> xlsText(const std::string& path, int64_t /*maxBytes*/) {
  return common::guardFaults("xls parse panic: ", [&]() { return withBook(path, textOf); });
}

common::Result<std::vector<Sheet>> xlsSheets(const std::string& path) {
  if (auto own = biffSheets(path); own && !own->empty()) return own;
  return freexlSheets(path);
}

common::Result<std::vector<Sheet>> freexlSheets(const std::string& path) {
  auto data = withBook(path, sheetsOf);
  if (!data) return std::unexpected(data.error());
  std::vector<Sheet> out = decodeSheets(*data);
  if (out.empty()) return common::fail("no sheets");
  return out;
}

}  // namespace extract
