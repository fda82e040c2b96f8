/*
 * Turns a zip-packaged workbook into rows of display texts. Opening one follows the package's
 * relationships to the workbook part, then loads sheet names, shared strings and number formats
 * into a single XlsxBook on the heap. Asking for a sheet streams its part through an expat handler
 * that renders cells as they close and queues finished rows; the row iterator pumps it only while
 * that queue is empty. Rendering looks into the XlsxBook, so strings and formats have to be loaded
 * before a sheet is read.
 */
#include "extract/xlsx_workbook.h"

#include <charconv>
#include <deque>
#include <map>
#include <optional>

#include "common/hex.h"
#include "common/strfmt.h"
#include "common/utf8.h"
#include "extract/number_format.h"
#include "extract/xml_stream.h"
#include "extract/zip_archive.h"

namespace extract {

namespace {

// A cell holds at most 32,767 characters; texts are cut near that many
// UTF-8 bytes times four so a hostile part cannot grow one string without end.
constexpr size_t kCellTextMax = 32767 * 4;
// All cell texts of one row together.
constexpr size_t kRowTextMax = 16u << 20;
// Also bounds the empty rows a gap can produce: a lone row numbered 1048576 comes out after
// 1048575 empty ones.
constexpr int64_t kMaxRow = 1048576;
// The shared strings table, its texts and their bookkeeping together: the
// strings past it are not kept, and cells that name them show the number.
constexpr size_t kSharedMax = 64u << 20;
constexpr int kMaxColumn = 16384;

struct SheetRef {
  std::string name;
  std::string part;  // empty when the workbook's relationship is missing
};

// Expat may deliver one text in several calls, so the bound is applied to the sum. What exceeds it
// is dropped silently, and the cut falls on a byte, possibly inside a character; trimCut repairs
// that.
void appendBounded(std::string& s, std::string_view piece) {
  if (s.size() < kCellTextMax) s.append(piece.substr(0, kCellTextMax - s.size()));
}

// Drops an incomplete UTF-8 sequence that a cut left at the end.
void trimCut(std::string& s) {
  // Only a string that reached the bound can have been cut.
  if (s.size() < kCellTextMax) return;
  size_t i = s.size();
  size_t back = 0;
  // Steps back over continuation bytes to the lead byte. If two bytes of a three-byte character
  // fitted, one step reaches the lead, decoding there fails, and both bytes go.
  while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i > 0) {
    auto d = common::decodeAt(s, i - 1);
    if (!d.valid) s.resize(i - 1);
  }
}

// Cell strings escape characters XML cannot carry as "_xHHHH_" (a line
// break written by a spreadsheet as _x000D_, an underscore as _x005F_).
std::string decodeEscapes(std::string s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // The index check makes sure all seven characters of an escape are there; a shorter tail is
    // copied as text.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int v = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        int d = common::hexDigit(s[i + k]);
        ok = ok && d >= 0;
        v = v * 16 + (d < 0 ? 0 : d);
      }
      // Surrogate values are no characters of their own, so such an escape stays as written. Seven
      // bytes become at most three, so decoding never lengthens the string.
      if (ok && (v < 0xD800 || v > 0xDFFF)) {
        common::appendUtf8(out, static_cast<char32_t>(v));
        // Skipping the whole escape keeps its result from being read again: "_x005F_x000D_"
        // becomes the literal text "_x000D_", not a line break.
        i += 7;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Keeps the trailing slash so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a name without a folder gives "".
std::string dirOf(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
}

// A relationship target made a part name: relative to the source part's
// folder unless it starts with "/", with "." and ".." resolved.
std::string resolvePart(std::string_view dir, std::string_view target) {
  std::string joined = target.starts_with("/") ? std::string(target.substr(1))
                                                : std::string(dir) + std::string(target);
  std::vector<std::string> parts;
  size_t i = 0;
  // Each round takes one segment up to the next slash or the end. From "xl/" and "../docs/./a.xml"
  // the segments leave "docs/a.xml".
  while (i <= joined.size()) {
    size_t slash = joined.find('/', i);
    if (slash == std::string::npos) slash = joined.size();
    std::string seg = joined.substr(i, slash - i);
    if (seg == "..") {
      // A ".." above the root is ignored, so the result stays a name within the package.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// Part names compare case-insensitively in a package; the exact name wins.
std::optional<size_t> findPart(const ZipArchive& zip, std::string_view name) {
  if (auto i = zip.find(name)) return i;
  const std::string lower = common::asciiLower(name);
  // Among names that differ only in case, the first in archive order is taken.
  for (size_t i = 0; i < zip.names().size(); ++i) {
    if (common::asciiLower(zip.names()[i]) == lower) return i;
  }
  return std::nullopt;
}

struct Rel {
  std::string type;
  std::string target;
};

class RelsHandler : public XmlHandler {
 public:
  // The first relationship with a given Id wins, because emplace leaves an existing key alone.
  std::map<std::string, Rel> byId;
  std::vector<Rel> all;
  void start(std::string_view name, const char** attrs) override {
    if (name != "Relationship") return;
    const char* mode = attr(attrs, "TargetMode");
    // External targets point outside the package and can't be resolved to a part name.
    if (mode != nullptr && std::string_view(mode) == "External") return;
    const char* id = attr(attrs, "Id");
    const char* type = attr(attrs, "Type");
    const char* target = attr(attrs, "Target");
    if (target == nullptr) return;
    Rel r{type != nullptr ? type : "", target};
    all.push_back(r);
    if (id != nullptr) byId.emplace(id, std::move(r));
  }
  void end(std::string_view) override {}
  // Types are URIs whose leading part differs between variants of the format, so only the ending
  // is compared. The first match in document order wins.
  std::optional<std::string> targetOfType(std::string_view suffix) const {
    for (const auto& r : all) {
      if (r.type.ends_with(suffix)) return r.target;
    }
    return std::nullopt;
  }
};

// The relationships of a part; none when the part has no .rels file.
common::Result<RelsHandler> readRels(const ZipArchive& zip, std::string_view part) {
  RelsHandler h;
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part gives "_rels/.rels", the
  // relationships of the package itself.
  std::string rels = dirOf(part) + "_rels/" + std::string(part.substr(dirOf(part).size())) + ".rels";
  auto idx = findPart(zip, rels);
  if (!idx) return h;
  if (auto st = parseEntry(zip, *idx, h); !st) return std::unexpected(st.error());
  return h;
}

class WorkbookHandler : public XmlHandler {
 public:
  struct Entry {
    std::string name, relId;
  };
  std::vector<Entry> sheets;
  bool date1904 = false;
  void start(std::string_view name, const char** attrs) override {
    if (name == "sheet") {
      const char* n = attr(attrs, "name");
      // Written with a prefix, as in "r:id"; attr() compares local names, so "id" finds it and
      // does not match "sheetId".
      const char* id = attr(attrs, "id");
      sheets.push_back({n != nullptr ? n : "", id != nullptr ? id : ""});
    } else if (name == "workbookPr") {
      const char* d = attr(attrs, "date1904");
      date1904 = d != nullptr && (std::string_view(d) == "1" || std::string_view(d) == "true");
    }
  }
  void end(std::string_view) override {}
};

class SharedStringsHandler : public XmlHandler {
 public:
  // Cells name a string by its position here, so an empty item must still be pushed or every later
  // index would shift.
  std::vector<std::string> strings;
  void start(std::string_view name, const char**) override {
    if (name == "si") {
      inItem_ = true;
      cur_.clear();
    } else if (name == "rPh") {
      // Phonetic runs hold a reading aid for the text beside them; their t elements are skipped so
      // the reading doesn't get mixed into the string.
      ++phonetic_;
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      inText_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "t") {
      inText_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "si" && inItem_) {
      // The trim has to come before decoding: it recognises a cut by the string's length, which
      // decoding can shorten.
      trimCut(cur_);
      strings.push_back(decodeEscapes(std::move(cur_)));
      // The string object is counted along with its text, so a table of countless empty items
      // reaches the bound too.
      bytes_ += strings.back().size() + sizeof(std::string);
      cur_.clear();
      inItem_ = false;
    }
  }
  void text(std::string_view s) override {
    if (inText_) appendBounded(cur_, s);
  }
  // parseEntry asks this between pieces, so strings finished later in the current piece are still
  // kept and the total can pass the bound somewhat.
  bool done() const override { return bytes_ >= kSharedMax; }

 private:
  std::string cur_;
  size_t bytes_ = 0;
  bool inItem_ = false, inText_ = false;
  int phonetic_ = 0;
};

// The whole text must be a number: "12a", an empty string or a value too large for int gives the
// fallback. Negative numbers pass, so callers check the sign themselves.
int parseInt(const char* s, int fallback) {
  if (s == nullptr) return fallback;
  int v = 0;
  std::string_view sv(s);
  auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), v);
  return ec == std::errc() && p == sv.data() + sv.size() ? v : fallback;
}

// Collects the custom format codes and, for each cell style in order, its format id. Depth is
// tracked because xf elements also occur in other lists, and a cell's style index counts only
// those directly under cellXfs.
class StylesHandler : public XmlHandler {
 public:
  std::map<int, std::string> customFormats;
  std::vector<int> xfFormatIds;
  void start(std::string_view name, const char** attrs) override {
    ++depth_;
    if (name == "numFmt") {
      const char* code = attr(attrs, "formatCode");
      int id = parseInt(attr(attrs, "numFmtId"), -1);
      if (code != nullptr && id >= 0) customFormats[id] = code;
    } else if (name == "cellXfs") {
      xfsDepth_ = depth_;
    } else if (name == "xf" && xfsDepth_ > 0 && depth_ == xfsDepth_ + 1) {
      // An entry without a usable id is still pushed, as 0, to keep later style indexes in place.
      xfFormatIds.push_back(parseInt(attr(attrs, "numFmtId"), 0));
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") xfsDepth_ = 0;
    --depth_;
  }

 private:
  int depth_ = 0, xfsDepth_ = 0;
};

}  // namespace

// Lives behind a unique_ptr so that its address survives a move of the XlsxWorkbook; row parsers
// hold a reference to it.
struct XlsxBook {
  ZipArchive zip;
  std::vector<SheetRef> sheets;
  std::vector<std::string> shared;
  std::vector<NumberFormat> formats;  // distinct formats
  std::vector<size_t> xfFormat;       // style index -> formats index
  NumberFormat general;
  bool date1904 = false;

  // Styles outside the table get the general format. Without a styles part the table is empty, so
  // this then applies to each numeric cell.
  const NumberFormat& formatOf(int style) const {
    if (style < 0 || static_cast<size_t>(style) >= xfFormat.size()) return general;
    return formats.at(xfFormat[static_cast<size_t>(style)]);
  }
};

namespace {

// Column of a reference such as "AB12" (A = 1); 0 when it is malformed.
int columnOf(std::string_view ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size(); ++i) {
    // Clearing this bit folds lower case to upper. A digit falls below 'A' and ends the loop.
    char c = static_cast<char>(ref[i] & ~0x20);
    if (c < 'A' || c > 'Z') break;
    // Base 26 without a zero digit: "AB" is 1 * 26 + 2 = 28, and "XFD" is 16384, the last column
    // allowed.
    col = col * 26 + (c - 'A' + 1);
    // Checked at each letter, so a long run of letters can't overflow the int.
    if (col > kMaxColumn) return 0;
  }
  if (i == 0) return 0;
  return col;
}

bool parseNumber(std::string_view s, double& v) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars accepts neither a leading plus nor surrounding spaces, so they are removed first.
  // It ignores the locale, so the decimal separator is always a point.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// Parses a sheet part as its rows are asked for; completed rows wait in a
// queue that never holds more than one piece of the part's worth of rows.
class XlsxRowParser : public XmlHandler {
 public:
  struct Row {
    int64_t number;
    std::vector<std::string> cells;
  };

  XlsxRowParser(const XlsxBook& book, ZipEntryStream in)
      : book_(book), in_(std::move(in)), xml_(*this, in_.name()) {}

  std::deque<Row> pending;
  // Set by pump(). Rows finished before the failure stay in pending and are handed out first.
  std::optional<common::Error> error;
  bool ended = false;
  bool inData = false;
  bool sawData = false;  // the sheetData element has begun

  bool finished() const { return ended || error.has_value(); }

  // Parses one more piece of the part.
  void pump() {
    char buf[1 << 16];
    auto n = in_.read(buf, sizeof buf);
    if (!n) {
      error = n.error();
      return;
    }
    // Cut at a bound of the archive: the rows read so far are the sheet's.
    if (*n == 0 && in_.cut()) {
      // Expat isn't told that the document ended, since it would report the missing end tags as an
      // error.
      ended = true;
      return;
    }
    // An empty read is passed on as the final piece, which makes expat check that the document is
    // complete.
    if (auto st = xml_.feed(buf, *n, *n == 0); !st) {
      error = st.error();
      return;
    }
    if (*n == 0) ended = true;
    // The handler methods return nothing and can't stop expat, so they record a fault and ignore
    // later elements; it becomes the parser's error once the piece is done.
    if (fault_ && !error) error = common::Error{*fault_};
  }

  void start(std::string_view name, const char** attrs) override {
    if (fault_) return;
    if (name == "sheetData") {
      inData = sawData = true;
    } else if (!inData) {
      return;
    } else if (name == "row") {
      startRow(attr(attrs, "r"));
    } else if (name == "c" && inRow_) {
      startCell(attrs);
    } else if (!inCell_) {
      return;
    } else if (name == "v") {
      inValue_ = true;
      // Set by the element, not its text, so an empty v still makes a cell.
      hasValue_ = true;
    } else if (name == "f") {
      hasFormula_ = true;
    } else if (name == "is") {
      inInline_ = true;
      hasValue_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inInline_ && phonetic_ == 0) {
      inText_ = true;
    }
  }

  void end(std::string_view name) override {
    if (fault_ || !inData) return;
    if (name == "sheetData") {
      inData = false;
    } else if (name == "row" && inRow_) {
      endRow();
    } else if (name == "c" && inCell_) {
      endCell();
    } else if (name == "v") {
      inValue_ = false;
    } else if (name == "is") {
      inInline_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "t") {
      inText_ = false;
    }
  }

  void text(std::string_view s) override {
    if (inValue_ || inText_) appendBounded(value_, s);
  }

 private:
  void fail(std::string msg) {
    if (!fault_) fault_ = in_.name() + ": " + msg;
  }

  // Row numbers must rise strictly, because XlsxRows::next() matches them by equality and would
  // wait forever on a smaller one. Row 3 after row 5 is therefore numbered 6, and a row without a
  // number follows the last one.
  void startRow(const char* r) {
    int64_t number = lastRow_ + 1;
    if (r != nullptr) {
      std::string_view sv(r);
      auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), number);
      if (ec != std::errc() || p != sv.data() + sv.size() || number < 1 || number > kMaxRow) {
        return fail("bad row number " + common::quote(sv));
      }
      // Rows out of order are taken in document order.
      if (number <= lastRow_) number = lastRow_ + 1;
    }
    // The check above covers only a written number; an implied or shifted one can still step past
    // the last row.
    if (number > kMaxRow) return fail("too many rows");
    inRow_ = true;
    rowNumber_ = number;
    rowCells_.clear();
    rowBytes_ = 0;
    lastCol_ = 0;
  }

  // Cells may arrive in any column order. Cells in C and then A give three texts with "" for B; if
  // a column occurs twice, the later cell wins.
  void endRow() {
    Row row{rowNumber_, {}};
    int width = 0;
    for (const auto& c : rowCells_) width = std::max(width, c.first);
    row.cells.resize(static_cast<size_t>(width));
    for (auto& c : rowCells_) row.cells[static_cast<size_t>(c.first - 1)] = std::move(c.second);
    rowCells_.clear();
    pending.push_back(std::move(row));
    lastRow_ = rowNumber_;
    inRow_ = false;
  }

  void startCell(const char** attrs) {
    const char* r = attr(attrs, "r");
    // A cell without a reference sits right after the previous one.
    int col = r != nullptr ? columnOf(r) : lastCol_ + 1;
    if (col < 1 || col > kMaxColumn) return fail("bad cell reference " + common::quote(r ? r : ""));
    const char* t = attr(attrs, "t");
    type_ = t != nullptr ? t : "n";
    style_ = parseInt(attr(attrs, "s"), 0);
    col_ = col;
    // Moves on even if the cell turns out empty and is dropped, so implied positions after it stay
    // right.
    lastCol_ = col;
    inCell_ = true;
    hasValue_ = hasFormula_ = false;
    inValue_ = inInline_ = inText_ = false;
    phonetic_ = 0;
    value_.clear();
  }

  void endCell() {
    inCell_ = false;
    // A cell that carries only a style is dropped and doesn't widen the row; a formula without a
    // stored value gives "".
    if (!hasValue_ && !hasFormula_) return;
    trimCut(value_);
    std::string text = display();
    rowBytes_ += text.size();
    // Counts the rendered text, since many cells can each copy the same long shared string. At
    // 131068 bytes apiece, 128 cells fit and the next one fails the row.
    if (rowBytes_ > kRowTextMax) return fail("row " + std::to_string(rowNumber_) + " too large");
    rowCells_.emplace_back(col_, std::move(text));
  }

  // Picks the text by cell type. Shared strings were decoded when loaded, so only inline and
  // formula strings are decoded here; a second pass could turn literal text into an escape.
  std::string display() {
    if (type_ == "s") {
      int idx = parseInt(value_.c_str(), -1);
      if (idx >= 0 && static_cast<size_t>(idx) < book_.shared.size()) {
        return book_.shared[static_cast<size_t>(idx)];
      }
      return value_;
    }
    if (type_ == "inlineStr" || type_ == "str") return decodeEscapes(value_);
    if (type_ == "b") return value_ == "1" || value_ == "true" ? "TRUE" : "FALSE";
    if (type_ == "n" && !value_.empty()) {
      double v;
      if (parseNumber(value_, v)) return book_.formatOf(style_).format(v, book_.date1904);
    }
    return value_;  // errors, ISO dates, and anything unparsable as written
  }

  const XlsxBook& book_;
  // Must stay declared before xml_, whose initializer reads the stream's name; members are built
  // in declaration order.
  ZipEntryStream in_;
  XmlParser xml_;
  std::optional<std::string> fault_;

  bool inRow_ = false, inCell_ = false, inValue_ = false, inInline_ = false, inText_ = false;
  bool hasValue_ = false, hasFormula_ = false;
  int phonetic_ = 0;
  int64_t lastRow_ = 0, rowNumber_ = 0;
  size_t rowBytes_ = 0;
  std::vector<std::pair<int, std::string>> rowCells_;
  int lastCol_ = 0, col_ = 0, style_ = 0;
  std::string type_, value_;
};

// --- XlsxRows

XlsxRows::XlsxRows(std::unique_ptr<XlsxRowParser> p) : parser_(std::move(p)) {}
// Defaulted here because the header only declares XlsxRowParser, and destroying it through
// unique_ptr needs the full type.
XlsxRows::XlsxRows(XlsxRows&&) noexcept = default;
XlsxRows& XlsxRows::operator=(XlsxRows&&) noexcept = default;
XlsxRows::~XlsxRows() = default;

// Advances one row number per call, not one row element. With elements for rows 1 and 4, row 4
// stays queued while calls for 2 and 3 return empty rows.
bool XlsxRows::next() {
  // A failed row is handed out once; the call after it ends the iteration.
  if (done_ || failed_) {
    done_ = true;
    return false;
  }
  ++current_;
  row_.clear();
  auto& p = *parser_;
  while (p.pending.empty() && !p.finished()) p.pump();
  if (!p.pending.empty()) {
    if (p.pending.front().number == current_) {
      row_ = std::move(p.pending.front().cells);
      p.pending.pop_front();
    }
    return true;  // a row number without a row element is an empty row
  }
  // Reached only when the queue is empty, so good rows come first. The failure is reported at the
  // number after the last completed row, even if the faulty element gave a higher one.
  if (p.error) {
    failed_ = true;
    return true;
  }
  done_ = true;
  return false;
}

common::Result<std::vector<std::string>> XlsxRows::cells() const {
  if (failed_) return std::unexpected(*parser_->error);
  return row_;
}

// --- XlsxWorkbook

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<XlsxBook> b) : book_(std::move(b)) {}
XlsxWorkbook::XlsxWorkbook(XlsxWorkbook&&) noexcept = default;
XlsxWorkbook& XlsxWorkbook::operator=(XlsxWorkbook&&) noexcept = default;
XlsxWorkbook::~XlsxWorkbook() = default;

// Reads the parts in order of dependence: package relationships, workbook, the workbook's
// relationships, then strings and styles. Shared strings and styles may be absent, but a parse
// error in either fails the open.
common::Result<XlsxWorkbook> XlsxWorkbook::open(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto book = std::make_unique<XlsxBook>(XlsxBook{std::move(*zip), {}, {}, {}, {}, {}, false});
  const ZipArchive& z = book->zip;

  auto root = readRels(z, "");
  if (!root) return std::unexpected(root.error());
  // Used when the package names no main document.
  std::string wbPart = "xl/workbook.xml";
  if (auto t = root->targetOfType("/officeDocument")) wbPart = resolvePart("", *t);
  auto wbIndex = findPart(z, wbPart);
  if (!wbIndex) return common::fail("workbook.xml not found");
  WorkbookHandler wb;
  if (auto st = parseEntry(z, *wbIndex, wb); !st) return std::unexpected(st.error());
  book->date1904 = wb.date1904;

  auto rels = readRels(z, wbPart);
  if (!rels) return std::unexpected(rels.error());
  const std::string dir = dirOf(wbPart);
  for (const auto& s : wb.sheets) {
    auto it = rels->byId.find(s.relId);
    // A sheet with no matching relationship keeps its place and name with an empty part; rows()
    // fails for it later.
    book->sheets.push_back({s.name, it == rels->byId.end() ? "" : resolvePart(dir, it->second.target)});
  }

  auto sstPart = rels->targetOfType("/sharedStrings");
  // Without a relationship the usual name beside the workbook is tried.
  if (auto idx = findPart(z, sstPart ? resolvePart(dir, *sstPart) : dir + "sharedStrings.xml")) {
    SharedStringsHandler h;
    if (auto st = parseEntry(z, *idx, h); !st) return std::unexpected(st.error());
    book->shared = std::move(h.strings);
  }

  auto stylesPart = rels->targetOfType("/styles");
  if (auto idx = findPart(z, stylesPart ? resolvePart(dir, *stylesPart) : dir + "styles.xml")) {
    StylesHandler h;
    if (auto st = parseEntry(z, *idx, h); !st) return std::unexpected(st.error());
    // Maps a format id to its place in formats, so styles sharing an id share one parsed format.
    // Ids 0, 14, 0 give two formats and the style table 0, 1, 0.
    std::map<int, size_t> byId;
    for (int id : h.xfFormatIds) {
      auto [it, added] = byId.emplace(id, book->formats.size());
      if (added) {
        auto custom = h.customFormats.find(id);
        // A code defined in the file takes precedence over the built-in one with the same id.
        book->formats.emplace_back(custom != h.customFormats.end() ? std::string_view(custom->second)
                                                                    : builtinNumberFormat(id));
      }
      book->xfFormat.push_back(it->second);
    }
  }
  return XlsxWorkbook(std::move(book));
}

std::vector<std::string> XlsxWorkbook::sheetNames() const {
  std::vector<std::string> names;
  names.reserve(book_->sheets.size());
  for (const auto& s : book_->sheets) names.push_back(s.name);
  return names;
}

common::Result<XlsxRows> XlsxWorkbook::rows(std::string_view sheet) const {
  const SheetRef* ref = nullptr;
  // If two sheets share a name, the first is read.
  for (const auto& s : book_->sheets) {
    if (s.name == sheet) {
      ref = &s;
      break;
    }
  }
  if (ref == nullptr) return common::fail("sheet " + common::quote(sheet) + " not found");
  auto idx = ref->part.empty() ? std::nullopt : findPart(book_->zip, ref->part);
  if (!idx) return common::fail("sheet " + common::quote(sheet) + ": part not found");
  auto in = book_->zip.stream(*idx);
  if (!in) return std::unexpected(in.error());
  auto parser = std::make_unique<XlsxRowParser>(*book_, std::move(*in));
  // Read up to the rows, so a part that is not XML fails here; a fault
  // among the rows belongs to the row it hit.
  while (!parser->sawData && !parser->finished()) parser->pump();
  // Once sheetData has begun, an error is left in the parser for next() to deliver after the rows
  // already queued. A part that ends without sheetData yields an iterator with no rows.
  if (parser->error && !parser->sawData) return std::unexpected(*parser->error);
  return XlsxRows(std::move(parser));
}

}  // namespace extract
