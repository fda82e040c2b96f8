// The legacy workbook reader: BIFF8 record streams inside compound files,
// turned into sheets of cell display texts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "extract/sheets.h"
#include "platform/files.h"

namespace extract {

struct BiffRecord {
  uint16_t id;
  std::string_view data;  // a view into the workbook stream
};

// Records from offset on, up to and including the first EOF; a record
// whose data runs past the stream is cut at its end.
std::vector<BiffRecord> biffRecords(std::string_view stream, size_t offset);

// One stored cell of a row.
struct BiffCell {
  uint16_t col;
  std::string text;
};

// A row of stored cells in ascending column order. The dense form of the
// row (text of column c at index c, "" in the gaps) is built on demand, so
// a cell far to the right costs one entry, not thousands of empty texts.
struct BiffRow {
  std::vector<BiffCell> cells;

  size_t width() const { return cells.empty() ? 0 : cells.back().col + size_t{1}; }
  // The first min(width, maxCells) texts of the dense row.
  std::vector<std::string> dense(size_t maxCells) const;
  // The dense row's texts joined with one space, trimmed at both ends.
  std::string line() const;
};

struct BiffSheet {
  std::string Name;
  // Rows that hold at least one cell, in ascending row order. Sheets whose
  // BOUNDSHEET records name the same substream share one parse.
  std::shared_ptr<const std::vector<BiffRow>> Rows;
};

// Shared string table, split into the SST record and its CONTINUE records.
class SstStream {
 public:
  explicit SstStream(std::vector<std::string_view> chunks) : chunks_(std::move(chunks)) {}

  bool u8(uint8_t& v);
  bool u16(uint16_t& v);
  bool u32(uint32_t& v);
  void skip(uint64_t n);
  size_t remaining() const;  // bytes left in this and the later chunks
  // count characters; at each chunk boundary a new flags byte picks the width.
  std::string readChars(size_t count, bool isUTF16, int codePage);

 private:
  bool readByte(uint8_t& b);

  std::vector<std::string_view> chunks_;
  size_t chunkIndex_ = 0;
  size_t pos_ = 0;
};

std::vector<std::string> parseSST(const std::vector<std::string_view>& chunks, int codePage);
std::string decodeCodepage(std::string_view bytes, int codePage);
std::string decodeUTF16(std::string_view bytes);
void writeDecoded(std::string& out, std::string_view bytes, bool isUTF16, int codePage);

bool isDateFormat(uint16_t formatId, const std::map<uint16_t, std::string>& formats);
std::string formatNumber(bool isDate, double x);
// The number an RK field stands for.
double rkValue(uint32_t rk);

common::Result<std::vector<BiffSheet>> parseBIFFWorkbook(std::string_view stream);
common::Result<std::vector<BiffSheet>> biffParseFile(const std::string& path,
                                                     int64_t maxBytes = platform::kNoReadLimit);

// Sheets as the grid preview takes them: every sheet, at most
// kSheetMaxRows rows of kSheetMaxCells cells.
common::Result<std::vector<Sheet>> biffSheets(const std::string& path);

}  // namespace extract
