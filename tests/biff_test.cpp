/*
 * Checks the reader of binary Excel workbooks from single values up to whole files, mostly on
 * streams put together byte by byte. The record helpers return strings, which a test joins with +
 * into cells or globals, and workbook() lays these out and works out the sheet offsets.
 * sheetRows() parses such a stream in memory, while writeXls() wraps it in a compound file for the
 * functions that take a path. Saved workbooks from the fixtures then go through this reader and
 * the fallback one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cfb_builder.h"
#include "common/utf8.h"
#include "extract/biff.h"
#include "extract/cfb.h"
#include "extract/readers.h"
#include "extract/sheets.h"
#include "extract/text.h"
#include "extract/xls_fallback.h"
#include "platform/files.h"
#include "test_util.h"

using testutil::Bytes;
using testutil::fixture;
using testutil::TempDir;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A record is its id, the byte count of its data and the data, with the numbers low byte first.
// The count has 16 bits, so data must stay below 65536 bytes or the records after it are read from
// the wrong place.
std::string rec(uint16_t id, const std::string& data) {
  return Bytes().u16(id).u16(static_cast<uint16_t>(data.size())).raw(data);
}

std::string bof() { return rec(0x0809, Bytes().u16(0x0600).u16(5).u32(0).u32(0).u32(0)); }
std::string eof() { return rec(0x000A, ""); }
std::string codepage(uint16_t cp) { return rec(0x0042, Bytes().u16(cp)); }
// Cells name an XF by its position in the globals, not by an id, so the order of the xf() calls in
// a test sets the index.
std::string xf(uint16_t fmt) { return rec(0x00E0, Bytes().u16(0).u16(fmt).raw(std::string(16, '\0'))); }
std::string format(uint16_t id, const std::string& s) {
  return rec(0x041E, Bytes().u16(id).u16(static_cast<uint16_t>(s.size())).u8(0).raw(s));
}
std::string number(uint16_t row, uint16_t col, uint16_t xfi, double v) {
  return rec(0x0203, Bytes().u16(row).u16(col).u16(xfi).f64(v));
}
std::string rk(uint16_t row, uint16_t col, uint16_t xfi, uint32_t v) {
  return rec(0x027E, Bytes().u16(row).u16(col).u16(xfi).u32(v));
}
// The count is in characters, not bytes: with bit 0 of flags set a character takes two bytes, so
// the four bytes of 中文 in UTF-16 count as 2. A count other than 0 replaces the derived one, to
// claim more characters than there are.
std::string label(uint16_t row, uint16_t col, const std::string& chars, uint8_t flags = 0, uint16_t count = 0) {
  const auto n = count ? count : static_cast<uint16_t>(flags & 1 ? chars.size() / 2 : chars.size());
  return rec(0x0204, Bytes().u16(row).u16(col).u16(0).u16(n).u8(flags).raw(chars));
}
std::string utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) b.u16(c);
  return b;
}

// One sheet of a built workbook. With rawOffset its BOUNDSHEET points wherever offset says; the
// substream made from records is still appended, but its place is not written anywhere.
struct SheetSpec {
  std::string name;
  std::string records;  // between the sheet's BOF and EOF
  bool rawOffset = false;
  uint32_t offset = 0;  // used when rawOffset
};

// A workbook stream: BOF, the globals records, one BOUNDSHEET per sheet,
// EOF, then each sheet's BOF..EOF substream.
std::string workbook(const std::string& globals, const std::vector<SheetSpec>& sheets) {
  // Called twice: with zero offsets to learn the size, then with the real ones. That works because
  // an offset takes four bytes whatever its value, so the size cannot change between the calls.
  auto boundsheets = [&](const std::vector<uint32_t>& offsets) {
    std::string out;
    for (size_t i = 0; i < sheets.size(); ++i) {
      const auto& s = sheets[i];
      out += rec(0x0085, Bytes().u32(s.rawOffset ? s.offset : offsets[i]).u8(0).u8(0)
                             .u8(static_cast<uint8_t>(s.name.size())).u8(0).raw(s.name));
    }
    return out;
  };
  std::vector<uint32_t> offsets(sheets.size());
  // The first sheet starts right after the EOF of the globals. For one sheet named S and no extra
  // globals that is 20 + 0 + 13 + 4 = 37.
  size_t pos = bof().size() + globals.size() + boundsheets(offsets).size() + eof().size();
  std::string body;
  for (size_t i = 0; i < sheets.size(); ++i) {
    offsets[i] = static_cast<uint32_t>(pos + body.size());
    body += bof() + sheets[i].records + eof();
  }
  return bof() + globals + boundsheets(offsets) + eof() + body;
}

Rows rowsOf(const extract::BiffSheet& s) {
  Rows out;
  for (const auto& r : *s.Rows) out.push_back(r.dense(std::numeric_limits<size_t>::max()));
  return out;
}

Rows sheetRows(const std::string& records, const std::string& globals = "") {
  auto wb = extract::parseBIFFWorkbook(workbook(globals, {{"S", records}}));
  // The message is streamed just when the check fails, so error() is not called on a good parse. A
  // failed parse goes on to return empty Rows.
  EXPECT_TRUE(wb) << wb.error().message;
  return wb ? rowsOf(wb->at(0)) : Rows{};
}

std::string writeXls(const TempDir& dir, const std::string& name, const std::string& streamName,
                     const std::string& stream) {
  return dir.write(name, testutil::buildCfb({{streamName, stream}}).bytes);
}

TEST(BiffValues, FormatNumber) {
  struct Case {
    bool date;
    double x;
    std::string want;
  };
  // With date set, 20000 stays a number while 20000.5 becomes a date. A very small fraction of a
  // day shows no time: 45000.0007 has none, 45000.00071 is 61 seconds and gives 00:01. Times round
  // to the minute, so 45000.9999, about nine seconds before midnight, moves to the next day. Plain
  // numbers keep at most ten decimals without trailing zeros, which turns 1e-12 into 0.
  const Case cases[] = {
      {true, 45000, "2023/03/15"},
      {true, 45000.5, "2023/03/15 12:00"},
      {true, 45000.00071, "2023/03/15 00:01"},
      {true, 45000.0007, "2023/03/15"},
      {true, 45000.9999, "2023/03/16 00:00"},
      {true, 100, "100"},
      {true, 20000, "20000"},
      {true, 20000.5, "1954/10/03 12:00"},
      {true, 89999, "2146/05/28"},
      {false, 45000, "45000"},
      {false, 42.0, "42"},
      {false, -7, "-7"},
      {false, 0.1 + 0.2, "0.3"},
      {false, 1.0 / 3, "0.3333333333"},
      {false, -2.0 / 3, "-0.6666666667"},
      {false, 1e20, "100000000000000000000"},
      {false, 1e-12, "0"},
      {false, 999999999999999, "999999999999999"},
      // Not below 10^15, so rounded through x * 10^10, which is inexact.
      {false, 1e15, "1000000000000000.1"},
      {false, 123.456, "123.456"},
      {false, std::numeric_limits<double>::infinity(), "+Inf"},
      {false, -std::numeric_limits<double>::infinity(), "-Inf"},
      {false, std::nan(""), "NaN"},
      {true, std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::formatNumber(c.date, c.x), c.want) << c.x;
}

TEST(BiffValues, RkValues) {
  // Bit 1 marks an integer in the upper 30 bits, bit 0 a value to divide by 100. 1234u << 2 | 3
  // sets both and gives 1234 / 100 = 12.34.
  EXPECT_EQ(extract::rkValue(5u << 2 | 2), 5);
  // The shift back must keep the sign: -3 is stored as 0xFFFFFFF6, and a logical shift would give
  // a large positive number.
  EXPECT_EQ(extract::rkValue(static_cast<uint32_t>(-3) << 2 | 2), -3);
  EXPECT_DOUBLE_EQ(extract::rkValue(1234u << 2 | 3), 12.34);
  EXPECT_EQ(extract::rkValue(0x3FF80000u), 1.5);          // IEEE upper half
  EXPECT_DOUBLE_EQ(extract::rkValue(0x3FF80001u), 0.015);  // same, divided by 100
  EXPECT_EQ(extract::formatNumber(false, extract::rkValue(1234u << 2 | 3)), "12.34");
}

TEST(BiffValues, DateFormats) {
  const std::map<uint16_t, std::string> formats{
      {164, "yyyy\\-mm\\-dd"}, {165, "0\" dd\""},   {166, "[hh]0"},      {167, "0.00"},
      {168, "[$-804]YYYY年M月"}, {169, "h:mm"},     {170, "\"[\"dd"},    {171, "General"},
  };
  struct Case {
    uint16_t id;
    bool want;
  };
  // Built-in ids such as 14 need no entry in the map; 200 has none and is no date. Date letters
  // count in either case, but not inside quotes (165) or brackets (166). In 168 the bracketed
  // locale is passed over and YYYY decides. 170 is no date although its dd stands outside the
  // quotes.
  const Case cases[] = {{14, true},  {22, true},   {45, true},   {57, true},   {0, false},
                        {23, false}, {164, true},  {165, false}, {166, false}, {167, false},
                        {168, true}, {169, true},  {170, false}, {171, false}, {200, false}};
  for (const auto& c : cases) EXPECT_EQ(extract::isDateFormat(c.id, formats), c.want) << c.id;
}

TEST(BiffStrings, DecodeCodepage) {
  struct Case {
    int cp;
    std::string in, want;
  };
  const Case cases[] = {
      {1252, "caf\xE9", "café"},
      {28591, "\xA9", "©"},
      {1251, "\xC0", "\xC3\x80"},  // byte value as code point, not Cyrillic
      {936, "\xD6\xD0\xCE\xC4", "中文"},
      // 1200 is UTF-16: an 8-bit string is its zero-high-byte form, Latin-1.
      {1200, "Rapha\xEBl", "Raphaël"},
      {0, "\xD6\xD0\xCE\xC4", "中文"},  // no CODEPAGE record
      {0, "plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::decodeCodepage(c.in, c.cp), c.want) << c.cp;
  // The length 4 is given because the text holds a zero byte. The x makes the byte count odd, and
  // the lone last byte is dropped.
  EXPECT_EQ(extract::decodeUTF16(std::string("A\0\x2D\x4E", 4) + "x"), "A中");
}

TEST(BiffStrings, SharedStringTable) {
  const std::string head = Bytes().u32(9).u32(4);
  // "abcde": two 8-bit characters, then a CONTINUE whose flags byte
  // switches to UTF-16 for the last three.
  const std::string s1a = Bytes().u16(5).u8(0).raw("ab");
  const std::string s1b = Bytes().u8(1).raw(utf16(u"cde"));
  // Rich text (2 runs) and extended data (3 bytes) are skipped.
  const std::string s2 = Bytes().u16(2).u8(0x0C).u16(2).u32(3).raw("xy").raw(std::string(11, '\x7F'));
  // A UTF-16 string whose second character is split across records.
  const std::string s3a = Bytes().u16(2).u8(1).raw(utf16(u"中")).raw("\x87");
  const std::string s3b = Bytes().raw("\x65");  // U+6587 文, no flags byte mid-character
  const std::string s4 = Bytes().u16(3).u8(0).raw("end");
  // The first break falls between two characters of abcde, so the next piece opens with a flags
  // byte; the second falls inside 文, so its other half comes first. The 11 bytes skipped in s2 are
  // 2 runs of 4 bytes and 3 of extended data.
  const std::string c1 = head + s1a, c2 = s1b + s2 + s3a, c3 = s3b + s4;
  auto table = extract::parseSST({c1, c2, c3}, 1200);
  EXPECT_EQ(table, (std::vector<std::string>{"abcde", "xy", "中文", "end"}));

  EXPECT_TRUE(extract::parseSST({}, 1200).empty());
  const std::string tooMany = Bytes().u32(1).u32(50'000'001).u16(1).u8(0).raw("a");
  const std::string most = Bytes().u32(1).u32(50'000'000).u16(1).u8(0).raw("a");
  // The bound is on the count the table claims, not on the strings present: one above 50 million
  // gives nothing, exactly 50 million gives the one string there is.
  EXPECT_TRUE(extract::parseSST({tooMany}, 1200).empty());
  EXPECT_EQ(extract::parseSST({most}, 1200), std::vector<std::string>{"a"});
  // Data ends early: the strings read so far.
  const std::string early = head + Bytes().u16(1).u8(0).raw("q").u16(9).str();
  EXPECT_EQ(extract::parseSST({early}, 1200), std::vector<std::string>{"q"});
}

TEST(BiffRecords, SplitsAndCuts) {
  const std::string s = rec(1, "abc") + rec(2, "") + rec(0x000A, "z") + rec(3, "after");
  auto r = extract::biffRecords(s, 0);
  // The EOF record is part of the result and ends it; the record after it is not returned.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].data, "abc");
  EXPECT_EQ(r[2].id, 0x000A);
  // A record longer than what is left is cut; fewer than 4 bytes end it.
  const std::string shortRecord = Bytes().u16(7).u16(100).raw("xy");
  auto cut = extract::biffRecords(shortRecord, 0);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].data, "xy");
  EXPECT_TRUE(extract::biffRecords("abc", 0).empty());
  EXPECT_TRUE(extract::biffRecords(s, 1000).empty());
}

TEST(BiffSheet, CellRecords) {
  // XF 0 is a plain number, XF 1 the built-in date 14, XF 2 the custom format 164. The FORMAT
  // record comes after the XF that names it, so the two can be joined only once both are read.
  const std::string globals = xf(0) + xf(14) + xf(164) + format(164, "yyyy/mm/dd");
  // 45000 is a date under XF 1 and a number under XF 0; XF 99 does not exist and falls back to a
  // number. In a BOOLERR record the last byte tells an error from a boolean. A formula result that
  // ends in 0xFFFF is no number: its first byte is 0 for a string that follows in a STRING record,
  // 1 for a boolean, 2 for an error.
  const std::string records =
      number(0, 0, 1, 45000) + number(0, 1, 2, 45000.5) + number(0, 2, 0, 45000) + number(0, 3, 99, 45000) +
      rk(1, 0, 0, 5u << 2 | 2) + rk(1, 1, 0, 1234u << 2 | 3) +
      // MULRK on row 2, columns 1..3: the third entry is missing (cut).
      rec(0x00BD, Bytes().u16(2).u16(1).u16(0).u32(7u << 2 | 2).u16(1).u32(45000u << 2 | 2).u16(3)) +
      label(3, 0, "caf\xE9") + label(3, 1, utf16(u"中文"), 1) + label(3, 2, "toolong", 0, 50) +
      rec(0x00D6, Bytes().u16(3).u16(3).u16(0).u16(2).u8(0x08).u16(0).raw("rs")) +
      rec(0x00FD, Bytes().u16(4).u16(0).u16(0).u32(1)) + rec(0x00FD, Bytes().u16(4).u16(1).u16(0).u32(2)) +
      rec(0x0205, Bytes().u16(5).u16(0).u16(0).u8(1).u8(0)) + rec(0x0205, Bytes().u16(5).u16(1).u16(0).u8(0).u8(0)) +
      rec(0x0205, Bytes().u16(5).u16(2).u16(0).u8(7).u8(1)) +
      // String formula, then a record in between, then its STRING.
      rec(0x0006, Bytes().u16(6).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0)) +
      rk(6, 3, 0, 1u << 2 | 2) + rec(0x0207, Bytes().u16(3).u8(0).raw("str")) +
      rec(0x0006, Bytes().u16(6).u16(1).u16(0).u8(1).u8(0).u8(1).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0)) +
      rec(0x0006, Bytes().u16(6).u16(2).u16(0).u8(2).u8(0).u8(7).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0)) +
      rec(0x0006, Bytes().u16(7).u16(0).u16(1).f64(45000).u16(0).u32(0)) +
      // STRING with no pending formula: ignored.
      rec(0x0207, Bytes().u16(1).u8(0).raw("z")) +
      number(8, 16384, 0, 1) + number(8, 16385, 0, 2) + number(8, 0, 0, 3) + number(8, 0, 0, 4);
  const std::string sst = rec(0x00FC, Bytes().u32(3).u32(3).u16(1).u8(0).raw("a").u16(1).u8(0).raw("b").u16(1)
                                            .u8(0).raw("c"));
  Rows rows = sheetRows(records, globals + codepage(1252) + sst);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"2023/03/15", "2023/03/15 12:00", "45000", "45000"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"5", "12.34"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"", "7", "2023/03/15"}));
  // The label that claims 50 characters but has 7 gives an empty cell, not a cut one.
  EXPECT_EQ(rows[3], (std::vector<std::string>{"café", "中文", "", "rs"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(rows[5], (std::vector<std::string>{"TRUE", "FALSE"}));
  // The string goes to the formula's cell in column 0 although an RK cell came in between. The
  // error in column 2 shows as a gap before column 3.
  EXPECT_EQ(rows[6], (std::vector<std::string>{"str", "TRUE", "", "1"}));
  EXPECT_EQ(rows[7], (std::vector<std::string>{"2023/03/15"}));
  // Column 16384 is the last one kept: the cell at 16385 is dropped, and columns 0 to 16384 make
  // 16385 cells.
  EXPECT_EQ(rows[8].size(), 16385u);
  EXPECT_EQ(rows[8][0], "4");
  EXPECT_EQ(rows[8][16384], "1");
}

TEST(BiffSheet, SparseRowsAndColumns) {
  Rows rows = sheetRows(label(0, 0, "a") + label(5, 3, "b") + label(5, 0, "c") + label(7, 1, "d"));
  // Rows without cells are left out, so rows 0, 5 and 7 come out as three, and the cells of a row
  // are ordered by column, not by record.
  EXPECT_EQ(rows, (Rows{{"a"}, {"c", "", "", "b"}, {"", "d"}}));
  auto wb = extract::parseBIFFWorkbook(workbook("", {{"S", label(5, 3, "b") + label(5, 0, "c") + label(2, 2, "")}}));
  ASSERT_TRUE(wb);
  EXPECT_EQ(wb->at(0).Rows->at(1).line(), "c   b");
  EXPECT_EQ(wb->at(0).Rows->at(0).line(), "");
  EXPECT_EQ(wb->at(0).Rows->at(1).dense(2), (std::vector<std::string>{"c", ""}));
  // A gap of k columns is k + 1 blanks, also at the last column.
  auto far = extract::parseBIFFWorkbook(workbook("", {{"S", label(0, 0, "a") + label(0, 16384, "b")}}));
  ASSERT_TRUE(far);
  EXPECT_EQ(far->at(0).Rows->at(0).line(), "a" + std::string(16384, ' ') + "b");
  EXPECT_EQ(common::trimSpace("\u3000 x\t\u00A0"), "x");
}

TEST(BiffSheet, CodePageInForceAtEachString) {
  // The sheet name is read before the CODEPAGE record, cells after the
  // end of the globals.
  const std::string gbk = "\xD6\xD0";
  auto wb = extract::parseBIFFWorkbook(
      workbook(format(164, "x"), {{"n" + gbk, label(0, 0, gbk + "\xE9")}}));
  ASSERT_TRUE(wb);
  EXPECT_EQ(wb->at(0).Name, "n中");
  // Here the code page stands ahead of the BOUNDSHEET in the globals, so it holds for the sheet
  // name as well as the cell.
  std::string stream = workbook(codepage(1252), {{"n\xE9", label(0, 0, "\xE9")}});
  auto latin = extract::parseBIFFWorkbook(stream);
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->at(0).Name, "né");
  EXPECT_EQ(rowsOf(latin->at(0)), (Rows{{"é"}}));
  // Under 1200 the same bytes are Latin-1, not GBK.
  auto utf16cp = extract::parseBIFFWorkbook(workbook(codepage(1200), {{"n", label(0, 0, gbk)}}));
  ASSERT_TRUE(utf16cp);
  EXPECT_EQ(rowsOf(utf16cp->at(0)), (Rows{{"\u00D6\u00D0"}}));
}

TEST(BiffWorkbook, StructuralErrors) {
  struct Case {
    const char* name;
    std::string stream;
    std::string want;
  };
  // The message tells a workbook without a BOUNDSHEET from one whose offsets lead to no sheet.
  // Offset 0 is refused although the BOF of the globals stands there.
  const Case cases[] = {
      {"empty", "", "workbook stream does not start with BOF"},
      {"no BOF", rec(0x0042, Bytes().u16(936)) + eof(), "workbook stream does not start with BOF"},
      {"no BOUNDSHEET", bof() + codepage(936) + eof(), "no sheets in workbook"},
      {"offset 0", workbook("", {{"S", "", true, 0}}), "no readable sheets"},
      {"offset past end", workbook("", {{"S", "", true, 100000}}), "no readable sheets"},
  };
  for (const auto& c : cases) {
    auto r = extract::parseBIFFWorkbook(c.stream);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.want) << c.name;
  }
  // A password flag record is skipped like any unknown record.
  auto wb = extract::parseBIFFWorkbook(workbook(rec(0x002F, Bytes().u16(1).u32(0)), {{"S", label(0, 0, "x")}}));
  ASSERT_TRUE(wb);
  EXPECT_EQ(rowsOf(wb->at(0)), (Rows{{"x"}}));
}

TEST(BiffWorkbook, SheetsSharingASubstreamShareOneParse) {
  std::string stream = workbook("", {{"A", label(0, 0, "x")}});
  // Point a second BOUNDSHEET at the first sheet's substream.
  auto one = extract::parseBIFFWorkbook(stream);
  ASSERT_TRUE(one);
  // With no other globals, record 1 is the BOUNDSHEET, and its data starts with the offset. The
  // two low bytes are enough for so short a stream.
  const auto recs = extract::biffRecords(stream, 0);
  // The second BOUNDSHEET record (13 bytes) moves the substream along.
  const uint32_t offset = (static_cast<uint32_t>(recs[1].data[0] & 0xFF) | (recs[1].data[1] & 0xFF) << 8) + 13;
  // In the first stream A starts at 37; the second BOUNDSHEET moves it to 37 + 13 = 50, which is
  // where B points. B's own empty substream comes after A and shifts nothing.
  auto two = extract::parseBIFFWorkbook(workbook("", {{"A", label(0, 0, "x")}, {"B", "", true, offset}}));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ(two->at(1).Name, "B");
  EXPECT_EQ(two->at(0).Rows, two->at(1).Rows);
}

TEST(BiffFile, StreamsAndErrors) {
  TempDir dir;
  const std::string stream = workbook("", {{"Sheet1", label(0, 0, "hello book")}});
  struct Case {
    const char* name;
    std::string path;
    std::string want;  // error text, or the text when it starts with "\n"
  };
  const std::string missing = dir.file("missing.xls");
  // The stream may be called Workbook or Book. The 600 bytes of text are longer than the 512-byte
  // header of a compound file, so their content is refused, not their length.
  const Case cases[] = {
      {"Workbook", writeXls(dir, "w.xls", "Workbook", stream), "\n# Sheet1\nhello book\n"},
      {"Book", writeXls(dir, "b.xls", "Book", stream), "\n# Sheet1\nhello book\n"},
      {"neither", writeXls(dir, "n.xls", "Other", stream), "stream \"Book\" not found"},
      {"workbook without BOF", writeXls(dir, "x.xls", "Workbook", "\x01\x02\x03\x04"),
       "workbook stream does not start with BOF"},
      {"not a compound file", dir.write("t.xls", std::string(600, 'x')), "not an OLE2 compound file"},
      {"headings only", writeXls(dir, "h.xls", "Workbook", workbook("", {{"Sheet1", ""}})), "\n# Sheet1\n"},
  };
  for (const auto& c : cases) {
    auto t = extract::biffText(c.path);
    EXPECT_EQ(t ? *t : t.error().message, c.want) << c.name;
  }
  EXPECT_TRUE(extract::biffText(missing).error().message.starts_with("open " + missing + ": "));
  // Text takes the 10-byte headings without a fallback.
  EXPECT_EQ(extract::Text(dir.file("h.xls")).value(), "\n# Sheet1\n");
}

TEST(BiffFile, RealWorkbook) {
  const std::string path = fixture("xls/mixed.xls");
  auto text = extract::biffText(path);
  ASSERT_TRUE(text) << text.error().message;
  const std::string head =
      "\n# 数据\n"
      "名称 数量 日期\n"
      "合同甲 42 2023/03/15\n"
      "负数 -7 2023/03/15 12:00\n"
      "小数 3.25 2024/01/02\n"
      "三分之一 0.3333333333 45000\n"
      "公式 合同编号 1 0\n"
      "逻辑 TRUE FALSE  2023/03/15\n"
      "大数 123456789012 0.1\n"
      "间隔   第四列\n"
      "\n# 空表\n"
      "\n# 长文本\n"
      "第0条长文本：合同编号0000，甲方乙方约定的付款条件与交货期限说明。\n";
  EXPECT_EQ(text->substr(0, head.size()), head);
  EXPECT_TRUE(text->ends_with("第399条长文本：合同编号0399，甲方乙方约定的付款条件与交货期限说明。\n"));
  EXPECT_EQ(extract::Text(path).value(), *text);

  auto sheets = extract::biffSheets(path);
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->size(), 3u);
  EXPECT_EQ(sheets->at(0).Name, "数据");
  EXPECT_EQ(sheets->at(0).Rows.size(), 9u);
  // The grid fills the gap with empty strings, where the text has three blanks.
  EXPECT_EQ(sheets->at(0).Rows.back(), (std::vector<std::string>{"间隔", "", "", "第四列"}));
  EXPECT_TRUE(sheets->at(1).Rows.empty());
  EXPECT_EQ(sheets->at(2).Rows.size(), 400u);
  auto grids = extract::Sheets(path);
  ASSERT_TRUE(grids) << grids.error().message;
  EXPECT_EQ(grids->size(), 3u);
  EXPECT_EQ(grids->at(0).Rows, sheets->at(0).Rows);
}

TEST(BiffFile, CodePages) {
  EXPECT_EQ(extract::biffText(fixture("xls/gbk.xls")).value(), "\n# 表格\n中文 合同号\n");
  EXPECT_EQ(extract::biffText(fixture("xls/cp1252.xls")).value(), "\n# Sheet1\ncafé\n");
  // As LibreOffice saves it: code page 1200, Latin names in 8-bit strings.
  const std::string latin = extract::biffText(fixture("xls/latin.xls")).value();
  EXPECT_EQ(latin, "\n# Équipe\nRaphaël Hertzog Fernández\nPär-Ola Stéphane 维护者\n");
  EXPECT_EQ(latin.find("雔"), std::string::npos);
}

TEST(BiffSheets, BoundsTheGrid) {
  TempDir dir;
  std::string records;
  // Row r holds the value r, so a kept row can be checked by its content: index 4999 must read
  // 4999.
  for (uint16_t r = 0; r < 6000; ++r) records += number(r, 0, 0, r);
  records += number(1, 200, 0, 1) + number(1, 16384, 0, 2);
  const std::string path = writeXls(dir, "big.xls", "Workbook", workbook("", {{"Big", records}, {"Empty", ""}}));
  auto sheets = extract::biffSheets(path);
  ASSERT_TRUE(sheets) << sheets.error().message;
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ(sheets->at(0).Rows.size(), extract::kSheetMaxRows);
  EXPECT_EQ(sheets->at(0).Rows[1].size(), extract::kSheetMaxCells);
  EXPECT_EQ(sheets->at(0).Rows[4999][0], "4999");
  EXPECT_TRUE(sheets->at(1).Rows.empty());
}

// Sheets naming one substream share a parse, and the text stops growing
// once Text is sure to cut it: Text's result is that of the full text.
TEST(BiffText, LongTextIsCutAsTextWouldCutIt) {
  TempDir dir;
  std::string records;
  const std::string cell(100, 'x');
  for (uint16_t r = 0; r < 1000; ++r) records += label(r, 0, cell + std::to_string(r));
  std::vector<SheetSpec> sheets{{"S00", records}};
  // A name of three characters makes a BOUNDSHEET of 15 bytes, so with 50 of them the first sheet
  // starts at 20 + 750 + 4 = 774. A name of another length would move it.
  const uint32_t first = static_cast<uint32_t>(bof().size() + 50 * 15 + eof().size());
  for (int i = 1; i < 50; ++i) sheets.push_back({"S" + std::to_string(10 + i).substr(0, 2), "", true, first});
  const std::string path = writeXls(dir, "long.xls", "Workbook", workbook("", sheets));
  std::string full;
  for (const auto& sh : sheets) {
    full += "\n# " + sh.name + "\n";
    for (uint16_t r = 0; r < 1000; ++r) full += cell + std::to_string(r) + "\n";
  }
  auto text = extract::biffText(path);
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_LT(text->size(), full.size());
  // The shortened text must be a prefix of the full one, or Text could not give the same result
  // from it.
  EXPECT_TRUE(full.starts_with(*text));
  EXPECT_EQ(extract::Text(path).value(), full.substr(0, extract::kTextCap));
}

TEST(XlsFallback, ReadsThroughFreeXL) {
  // The fallback reader gives no formula results and ISO dates.
  auto text = extract::xlsText(fixture("xls/mixed.xls"));
  ASSERT_TRUE(text) << text.error().message;
  // The gap after 三分之一 is the missing formula result, and noon has seconds here, unlike the 12:00
  // of the first reader.
  EXPECT_TRUE(text->starts_with(
            "\n# 数据\n名称 数量 日期\n合同甲 42 2023-03-15\n负数 -7 2023-03-15 12:00:00\n小数 3.25 2024-01-02\n三分之一  45000\n"));
  EXPECT_NE(text->find("\n间隔   第四列\n\n# 空表\n\n# 长文本\n第0条"), std::string::npos);
  auto sheets = extract::freexlSheets(fixture("xls/mixed.xls"));
  ASSERT_TRUE(sheets) << sheets.error().message;
  ASSERT_EQ(sheets->size(), 3u);
  EXPECT_EQ(sheets->at(0).Name, "数据");
  EXPECT_EQ(sheets->at(0).Rows.at(1).at(0), "合同甲");
  EXPECT_EQ(sheets->at(0).Rows.at(1).at(1), "42");
  TempDir dir;
  auto bad = extract::xlsText(dir.write("bad.xls", "not a workbook"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("xls open: ")) << bad.error().message;
  // The error that comes out is the fallback's, not the first reader's complaint about a file that
  // is no compound file.
  auto grids = extract::Sheets(dir.file("bad.xls"));
  ASSERT_FALSE(grids);
  EXPECT_TRUE(grids.error().message.starts_with("xls open: ")) << grids.error().message;
}

}  // namespace
