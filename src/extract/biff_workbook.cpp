// BIFF8 record streams: the workbook globals and each sheet's cells.
#include <algorithm>
#include <optional>
#include <utility>

#include "extract/biff.h"
#include "extract/cfb.h"
#include "extract/span_reader.h"
#include "platform/files.h"

namespace extract {
namespace {

using common::fail;
using common::Result;

// Turns a workbook stream into sheets of rows in two passes over its records. The globals pass at
// offset 0 collects code page, formats, shared strings and sheet offsets; then each distinct sheet
// offset is read with that data at hand. Both passes get their records from biffRecords, which
// returns views, so the stream must stay alive until parsing ends. The finished sheets own their
// texts.
enum RecordId : uint16_t {
  kBOF = 0x0809,
  kEOF = 0x000A,
  kCODEPAGE = 0x0042,
  kBOUNDSHEET = 0x0085,
  kXF = 0x00E0,
  kFORMAT = 0x041E,
  kSST = 0x00FC,
  kCONTINUE = 0x003C,
  kNUMBER = 0x0203,
  kRK = 0x027E,
  kMULRK = 0x00BD,
  kLABEL = 0x0204,
  kRSTRING = 0x00D6,
  kLABELSST = 0x00FD,
  kBOOLERR = 0x0205,
  kFORMULA = 0x0006,
  kSTRING = 0x0207,
};

// Checked before the column is narrowed to 16 bits, so the cast in put loses nothing.
constexpr uint16_t kMaxColumn = 16384;
constexpr uint32_t kMaxFormulaRow = 1'000'000;
// No CODEPAGE record: 8-bit strings are read as GBK, as for 936.
constexpr int kNoCodePage = 0;

struct SheetRef {
  std::string name;
  uint32_t offset;
};

struct Globals {
  int codePage = kNoCodePage;
  std::vector<uint16_t> xfFormats;  // XF index -> number-format id
  std::map<uint16_t, std::string> formats;
  // Views into the stream, kept undecoded until the whole globals pass is done, so parseSST gets
  // the final code page.
  std::vector<std::string_view> sstChunks;
  std::vector<SheetRef> sheets;
};

// A string of a record other than SST: a character count, a flags byte and
// the characters; empty when the record is too short to hold them all.
std::string recordString(const SpanReader& r, size_t countOff, size_t countWidth, size_t flagsOff,
                         size_t charsOff, int codePage) {
  // The callers check the record size first, so the count and the flags byte are present; only the
  // characters may be missing.
  const uint32_t count = countWidth == 1 ? r.u8(countOff) : r.u16(countOff);
  const bool utf16 = r.u8(flagsOff) & 1;
  const uint64_t len = uint64_t{count} * (utf16 ? 2 : 1);
  if (!r.has(charsOff, len)) return {};
  std::string out;
  writeDecoded(out, r.bytes(charsOff, len), utf16, codePage);
  return out;
}

// One pass in record order: sheet names and format strings are decoded with the code page seen so
// far, GBK if none came before them.
Globals readGlobals(std::string_view stream) {
  Globals g;
  for (const BiffRecord& rec : biffRecords(stream, 0)) {
    const SpanReader r(rec.data);
    switch (rec.id) {
      case kCODEPAGE:
        if (r.size() >= 2) g.codePage = r.u16(0);
        break;
      case kBOUNDSHEET:
        if (r.size() >= 8) g.sheets.push_back({recordString(r, 6, 1, 7, 8, g.codePage), r.u32(0)});
        break;
      case kXF:
        if (r.size() >= 4) g.xfFormats.push_back(r.u16(2));
        break;
      case kFORMAT:
        if (r.size() >= 5) g.formats[r.u16(0)] = recordString(r, 2, 2, 4, 5, g.codePage);
        break;
      case kSST:
        g.sstChunks = {rec.data};
        break;
      case kCONTINUE:
        // A CONTINUE ahead of the SST has nothing to extend and is dropped.
        if (!g.sstChunks.empty()) g.sstChunks.push_back(rec.data);
        break;
      default:
        break;
    }
  }
  return g;
}

// Everything a sheet's cells need from the globals.
struct CellContext {
  // References to locals of parseBIFFWorkbook; a context must not outlive that call.
  const std::vector<std::string>& sst;
  const std::vector<bool>& xfIsDate;
  int codePage;

  // An XF index past the table counts as no date, so the cell prints as a plain number.
  bool isDate(uint16_t xf) const { return xf < xfIsDate.size() && xfIsDate[xf]; }
};

// Cells of one sheet substream, in record order; a later cell at the same
// place replaces an earlier one when the rows are built.
class SheetCells {
 public:
  void put(uint32_t row, uint32_t col, std::string text) {
    if (col > kMaxColumn) return;
    cells_.push_back({row, static_cast<uint16_t>(col), std::move(text)});
  }

  // Consumes the object: the texts are moved out, hence the && qualifier. Rows without cells leave
  // no entry, and row numbers are not kept.
  std::vector<BiffRow> rows() && {
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    std::vector<BiffRow> out;
    std::optional<uint32_t> lastRow;
    for (size_t i = 0; i < cells_.size(); ++i) {
      Cell& c = cells_[i];
      // Of equal places the last in record order wins (the sort is stable).
      if (i + 1 < cells_.size() && cells_[i + 1].row == c.row && cells_[i + 1].col == c.col) continue;
      // An empty optional differs from every row number, so the first cell opens a row even when
      // it is in row 0.
      if (lastRow != c.row) {
        out.emplace_back();
        lastRow = c.row;
      }
      out.back().cells.push_back({c.col, std::move(c.text)});
    }
    return out;
  }

 private:
  struct Cell {
    uint32_t row;
    uint16_t col;
    std::string text;
  };
  std::vector<Cell> cells_;
};

std::vector<BiffRow> readSheet(std::string_view stream, size_t offset, const CellContext& ctx) {
  SheetCells cells;
  // Place of a formula whose text result arrives in a later STRING record.
  std::optional<std::pair<uint32_t, uint32_t>> pendingFormula;
  for (const BiffRecord& rec : biffRecords(stream, offset)) {
    const SpanReader r(rec.data);
    const size_t n = r.size();
    switch (rec.id) {
      case kNUMBER:
        if (n >= 14) cells.put(r.u16(0), r.u16(2), formatNumber(ctx.isDate(r.u16(4)), r.f64(6)));
        break;
      case kRK:
        if (n >= 10) cells.put(r.u16(0), r.u16(2), formatNumber(ctx.isDate(r.u16(4)), rkValue(r.u32(6))));
        break;
      case kMULRK: {
        if (n < 6) break;
        const uint16_t row = r.u16(0);
        // The last column sits in the record's final two bytes; the entries start at byte 4, six
        // bytes each: an XF index, then an RK number.
        const uint32_t last = r.u16(n - 2);
        for (uint32_t col = r.u16(2), i = 0; col <= last; ++col, ++i) {
          // Stops at the data's end even if the last column claims more. With 18 bytes, entries 0
          // and 1 end at 10 and 16; entry 2 would need 22.
          if (10 + 6 * uint64_t{i} > n) break;
          const size_t e = 4 + 6 * size_t{i};
          cells.put(row, col, formatNumber(ctx.isDate(r.u16(e)), rkValue(r.u32(e + 2))));
        }
        break;
      }
      case kLABEL:
        if (n >= 9) cells.put(r.u16(0), r.u16(2), recordString(r, 6, 2, 8, 9, ctx.codePage));
        break;
      case kRSTRING:
        if (n >= 9) {
          // Flag 0x08 puts a two-byte run count before the characters, which moves them from byte
          // 9 to 11.
          const size_t from = (r.u8(8) & 0x08) && n >= 11 ? 11 : 9;
          cells.put(r.u16(0), r.u16(2), recordString(r, 6, 2, 8, from, ctx.codePage));
        }
        break;
      case kLABELSST:
        // An index past the shared table stores no cell.
        if (n >= 10 && r.u32(6) < ctx.sst.size()) cells.put(r.u16(0), r.u16(2), ctx.sst[r.u32(6)]);
        break;
      case kBOOLERR:
        // A nonzero byte 7 marks an error value, which is left out.
        if (n >= 8 && r.u8(7) == 0) cells.put(r.u16(0), r.u16(2), r.u8(6) ? "TRUE" : "FALSE");
        break;
      case kFORMULA:
        if (n < 14) break;
        // The result is a double in bytes 6 to 13 unless its top two bytes are 0xFFFF, a NaN
        // pattern no ordinary number has. Byte 6 then gives the kind: 0 for text to follow, 1 for
        // a boolean in byte 8; other kinds store nothing.
        if (r.u8(12) == 0xFF && r.u8(13) == 0xFF) {
          const uint8_t type = r.u8(6);
          if (type == 0) pendingFormula = {{r.u16(0), r.u16(2)}};
          if (type == 1) cells.put(r.u16(0), r.u16(2), r.u8(8) ? "TRUE" : "FALSE");
        } else {
          cells.put(r.u16(0), r.u16(2), formatNumber(ctx.isDate(r.u16(4)), r.f64(6)));
        }
        break;
      case kSTRING:
        if (n >= 3 && pendingFormula) {
          std::string text = recordString(r, 0, 2, 2, 3, ctx.codePage);
          const auto [row, col] = *pendingFormula;
          if (row <= kMaxFormulaRow && col <= kMaxColumn) cells.put(row, col, std::move(text));
          // Cleared so that one STRING fills one formula cell; a further STRING without a new
          // formula is ignored.
          pendingFormula.reset();
        }
        break;
      default:
        break;
    }
  }
  return std::move(cells).rows();
}

}  // namespace

std::vector<BiffRecord> biffRecords(std::string_view stream, size_t offset) {
  std::vector<BiffRecord> out;
  const SpanReader r(stream);
  size_t pos = offset;
  // The first test keeps the unsigned subtraction from wrapping when the offset lies past the end.
  // A tail shorter than the four-byte header is ignored.
  while (pos <= stream.size() && stream.size() - pos >= 4) {
    const uint16_t id = r.u16(pos);
    // With 10 bytes left and a stated length of 20, 6 bytes are kept and the loop then ends.
    const size_t len = std::min<size_t>(r.u16(pos + 2), stream.size() - pos - 4);
    out.push_back({id, stream.substr(pos + 4, len)});
    if (id == kEOF) break;
    pos += 4 + len;
  }
  return out;
}

Result<std::vector<BiffSheet>> parseBIFFWorkbook(std::string_view stream) {
  if (stream.size() < 4 || static_cast<uint8_t>(stream[0]) != 0x09 || static_cast<uint8_t>(stream[1]) != 0x08) {
    return fail("workbook stream does not start with BOF");
  }
  const Globals g = readGlobals(stream);
  if (g.sheets.empty()) return fail("no sheets in workbook");

  const std::vector<std::string> sst = parseSST(g.sstChunks, g.codePage);
  std::vector<bool> xfIsDate;
  xfIsDate.reserve(g.xfFormats.size());
  // Each format is judged once per XF here, so cells need only a table lookup.
  for (uint16_t fmt : g.xfFormats) xfIsDate.push_back(isDateFormat(fmt, g.formats));
  const CellContext ctx{sst, xfIsDate, g.codePage};

  // Several BOUNDSHEET records may name one substream; it is read once.
  std::map<uint32_t, std::shared_ptr<const std::vector<BiffRow>>> parsed;
  std::vector<BiffSheet> sheets;
  for (const SheetRef& ref : g.sheets) {
    // Offset 0 is the globals themselves, and an offset past the end has no records; such sheets
    // are left out.
    if (ref.offset == 0 || ref.offset >= stream.size()) continue;
    auto& rows = parsed[ref.offset];
    // Null means not read yet. A sheet without cells still gets a non-null empty vector, so
    // callers can dereference Rows.
    if (!rows) rows = std::make_shared<const std::vector<BiffRow>>(readSheet(stream, ref.offset, ctx));
    sheets.push_back({ref.name, rows});
  }
  if (sheets.empty()) return fail("no readable sheets");
  return sheets;
}

Result<std::vector<BiffSheet>> biffParseFile(const std::string& path, int64_t maxBytes) {
  auto data = platform::readFileUpTo(path, maxBytes);
  if (!data) return std::unexpected(data.error());
  auto cfb = openCFB(std::move(*data));
  if (!cfb) return std::unexpected(cfb.error());
  auto workbook = cfb->stream("Workbook");
  if (workbook) return parseBIFFWorkbook(*workbook);
  // Tried when "Workbook" cannot be had; if this fails too, its error is the one returned.
  auto book = cfb->stream("Book");
  if (!book) return std::unexpected(book.error());
  return parseBIFFWorkbook(*book);
}

}  // namespace extract
