// OpenDocument text, spreadsheets and presentations (.odt .ods .odp), and
// their flat single-file forms (.fodt .fods .fodp): the document body of
// content.xml (or of the flat file) through the XML parser. Text and
// slides give one line per paragraph; spreadsheets give sheets of cell
// texts, laid out as text the way workbooks are.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/kept_text.h"
#include "extract/markup.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "extract/xml_stream.h"
#include "extract/zip_archive.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace extract {
namespace {

// Bounds on what repeated rows and cells may unfold to: a sheet's last
// row is often "repeated" a million times to fill the grid.
constexpr size_t kMaxRows = 1'048'576;
constexpr size_t kMaxColumns = 16'384;
// Cell bytes kept per document (each cell counts one byte at least).
constexpr size_t kMaxCellBytes = 16'000'000;
constexpr size_t kMaxSpaces = 1024;  // a <text:s text:c="..."/> run
// Rows stop once their texts add up to more than this many characters.
constexpr size_t kWorkbookTextMax = 1'000'000;

size_t countAttr(const char** attrs, std::string_view name, size_t cap) {
  const char* v = attr(attrs, name);
  if (v == nullptr) return 1;
  size_t n = 0;
  std::string_view s(v);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || n == 0) return 1;
  return std::min(n, cap);
}

bool isParagraph(std::string_view n) { return n == "p" || n == "h"; }

// Elements whose text the reader never sees: the deleted text kept for
// tracked changes, comments, and declarations.
bool isHidden(std::string_view n) {
  return n == "tracked-changes" || n == "annotation" || n == "sequence-decls" ||
         n == "variable-decls" || n == "user-field-decls" || n == "forms";
}

class OdfBody : public XmlHandler {
 public:
  void start(std::string_view name, const char** attrs) override {
    if (!inBody_) {
      inBody_ = name == "body";
      return;
    }
    if (hidden_ > 0 || isHidden(name)) {
      ++hidden_;
      return;
    }
    if (name == "spreadsheet") sheetMode_ = true;
    if (name == "tab") {
      add("\t");
    } else if (name == "line-break") {
      if (sheetMode_) {
        add(" ");
      } else {
        text_.breakLine();
      }
    } else if (name == "s") {
      add(std::string(countAttr(attrs, "c", kMaxSpaces), ' '));
    } else if (sheetMode_) {
      startSheetElement(name, attrs);
    }
  }

  void end(std::string_view name) override {
    if (!inBody_) return;
    if (hidden_ > 0) {
      --hidden_;
      return;
    }
    if (name == "body") {
      inBody_ = false;
    } else if (name == "spreadsheet") {
      sheetMode_ = false;
    } else if (sheetMode_) {
      endSheetElement(name);
    } else if (isParagraph(name)) {
      text_.breakLine();
    }
  }

  void text(std::string_view t) override {
    if (!inBody_ || hidden_ > 0) return;
    if (!sheetMode_) {
      text_.add(t);
    } else if (inCell_) {
      addToCell(t);
    }
  }

  // Nothing more would be kept: the text is at the cap, or the sheets
  // hold all the cell text they keep.
  bool done() const override { return text_.full() || !room(); }

  std::string text() { return text_.take(); }
  std::vector<Sheet>& sheets() { return sheets_; }
  bool isSpreadsheet() const { return sawSheet_; }
  bool textEmpty() const { return text_.text().empty(); }

 private:
  void startSheetElement(std::string_view name, const char** attrs) {
    if (name == "table" && !inCell_) {
      const char* n = attr(attrs, "name");
      sheets_.push_back({n != nullptr ? n : "", {}});
      sawSheet_ = true;
      emptyRows_ = 0;
    } else if (name == "table-row" && !inCell_) {
      row_.clear();
      rowBytes_ = 0;
      emptyCells_ = 0;
      rowRepeat_ = countAttr(attrs, "number-rows-repeated", kMaxRows);
    } else if ((name == "table-cell" || name == "covered-table-cell") && !inCell_) {
      inCell_ = true;
      cell_.clear();
      paragraphs_ = 0;
      cellRepeat_ = countAttr(attrs, "number-columns-repeated", kMaxColumns);
    } else if (isParagraph(name) && inCell_ && paragraphs_++ > 0) {
      cell_ += ' ';
    }
  }

  void endSheetElement(std::string_view name) {
    if ((name == "table-cell" || name == "covered-table-cell") && inCell_) {
      inCell_ = false;
      if (cell_.empty()) {
        emptyCells_ += cellRepeat_;
        return;
      }
      // Empty cells count only when a cell with text follows them.
      for (; emptyCells_ > 0 && row_.size() < kMaxColumns; --emptyCells_) keep({});
      for (size_t i = 0; i < cellRepeat_ && row_.size() < kMaxColumns; ++i) keep(cell_);
      emptyCells_ = 0;
    } else if (name == "table-row" && !inCell_ && !sheets_.empty()) {
      auto& rows = sheets_.back().Rows;
      if (row_.empty()) {
        emptyRows_ += rowRepeat_;
        return;
      }
      for (; emptyRows_ > 0 && rows.size() < kMaxRows && room(); --emptyRows_) rows.emplace_back();
      for (size_t i = 0; i < rowRepeat_ && rows.size() < kMaxRows && room(); ++i) {
        for (const auto& c : row_) bytes_ += c.size() + 1;
        rows.push_back(row_);
      }
      emptyRows_ = 0;
    }
  }

  void add(std::string_view t) {
    if (sheetMode_) {
      addToCell(t);
    } else {
      text_.add(t);
    }
  }
  // A cell, and a row, hold no more than all the cell text that is kept.
  void addToCell(std::string_view t) {
    if (cell_.size() + t.size() > kMaxCellBytes) {
      size_t n = kMaxCellBytes - std::min(cell_.size(), kMaxCellBytes);
      while (n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
      t = t.substr(0, n);
    }
    cell_.append(t);
  }
  void keep(const std::string& cell) {
    if (rowBytes_ + cell.size() + 1 > kMaxCellBytes) return;
    rowBytes_ += cell.size() + 1;
    row_.push_back(cell);
  }
  bool room() const { return bytes_ <= kMaxCellBytes; }

  bool inBody_ = false;
  size_t hidden_ = 0;
  bool sheetMode_ = false, sawSheet_ = false;
  KeptText text_{KeptText::Layout::Lines, kTextCap};  // as trimLines keeps it
  // Spreadsheet state: the current row and cell, and runs of empty ones.
  std::vector<Sheet> sheets_;
  std::vector<std::string> row_;
  std::string cell_;
  bool inCell_ = false;
  size_t paragraphs_ = 0, rowRepeat_ = 1, cellRepeat_ = 1, emptyRows_ = 0, emptyCells_ = 0;
  size_t bytes_ = 0, rowBytes_ = 0;
};

bool isFlat(const std::string& path) {
  const std::string ext = platform::extOf(path);
  return ext == ".fodt" || ext == ".fods" || ext == ".fodp";
}

common::Status parseBody(const std::string& path, OdfBody& body,
                         int64_t maxBytes = platform::kNoReadLimit) {
  if (isFlat(path)) {
    auto data = platform::readFileUpTo(path, maxBytes);
    if (!data) return std::unexpected(data.error());
    XmlParser parser(body, std::string(platform::baseName(path)));
    std::string_view rest = *data;
    constexpr size_t kPiece = 1 << 16;
    while (rest.size() > kPiece) {
      if (body.done()) return {};
      if (auto st = parser.feed(rest.data(), kPiece, false); !st) return st;
      rest.remove_prefix(kPiece);
    }
    return parser.feed(rest.data(), rest.size(), true);
  }
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto index = zip->find("content.xml");
  if (!index) return common::fail("content.xml not found");
  if (auto st = parseEntry(*zip, *index, body); !st) return st;
  if (!body.isSpreadsheet() && body.textEmpty() && !zip->cutNote().empty()) {
    return common::fail(zip->cutNote());
  }
  return {};
}

// Workbook text as xlsxText lays it out: "# name" headings, one line per row.
std::string sheetsText(const std::vector<Sheet>& sheets) {
  std::string out;
  size_t total = 0;
  for (const auto& sheet : sheets) {
    out += "\n# " + sheet.Name + "\n";
    for (const auto& row : sheet.Rows) {
      if (total > kWorkbookTextMax) break;
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) line += ' ';
        line += row[i];
      }
      out += line + "\n";
      total += common::countChars(line);
    }
    if (total > kWorkbookTextMax) break;
  }
  return out;
}

}  // namespace

common::Result<std::string> odfText(const std::string& path, int64_t maxBytes) {
  OdfBody body;
  if (auto st = parseBody(path, body, maxBytes); !st) return std::unexpected(st.error());
  if (body.isSpreadsheet()) return sheetsText(body.sheets());
  return body.text();
}

common::Result<std::vector<Sheet>> odsSheets(const std::string& path) {
  OdfBody body;
  if (auto st = parseBody(path, body); !st) return std::unexpected(st.error());
  if (!body.isSpreadsheet()) return common::fail("no sheets");
  std::vector<Sheet> sheets = std::move(body.sheets());
  for (auto& s : sheets) {
    if (s.Rows.size() > kSheetMaxRows) s.Rows.resize(kSheetMaxRows);
    for (auto& r : s.Rows) {
      if (r.size() > kSheetMaxCells) r.resize(kSheetMaxCells);
    }
  }
  return sheets;
}

}  // namespace extract
