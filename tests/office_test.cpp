/*
 * Checks text and sheet extraction from Word, Excel, PowerPoint, OpenDocument and EPUB files,
 * along with the pieces below it: tag stripping, number formats, the zip reader, kept text and
 * piecewise decoding. Many tests write a small package into a temporary directory, read it back
 * through one format's reader or through the general Text and Sheets calls, and compare the whole
 * result; others read stored fixtures or damage the bytes first. The extension a package is saved
 * under matters, since it decides which reader runs and what happens when that reader fails.
 * Packages that inflate to hundreds of megabytes are read in a forked child under an address space
 * limit, which reports back through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/binary_strings.h"
#include "extract/decode.h"
#include "extract/kept_text.h"
#include "extract/markup.h"
#include "extract/number_format.h"
#include "extract/readers.h"
#include "extract/sheets.h"
#include "extract/text.h"
#include "extract/xlsx_workbook.h"
#include "extract/zip_archive.h"
#include "test_util.h"
#include "zip_builder.h"

using testutil::fixture;
using testutil::RepeatedEntry;
using testutil::TempDir;
using testutil::writeRepeatedZip;
using testutil::writeZip;
using testutil::ZipEntries;
using Rows = std::vector<std::vector<std::string>>;

namespace {

std::string officeFixture(const std::string& name) { return fixture("office/" + name); }

// A copy of a fixture under another name, for the WPS and macro forms.
std::string copyAs(const TempDir& dir, const std::string& name, const std::string& as) {
  std::string to = dir.file(as);
  // Throws if the target exists, so within one directory every copy needs its own name.
  std::filesystem::copy_file(officeFixture(name), to);
  return to;
}

// body goes in as raw XML, so callers escape their own text and can also pass markup that is
// broken on purpose.
std::string docxPart(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body>" + body +
         "</w:body></w:document>";
}

// A workbook package: sheets in order, each a name and its sheetData body.
ZipEntries workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                    const std::string& sharedStrings = "", const std::string& styles = "",
                    const std::string& workbookPr = "") {
  // One number ties a sheet together: the sheet at index 0 gets sheetId 1, relationship rId1 and
  // the part sheet1.xml. The three must agree for the reader to find the part from the sheet's
  // name.
  std::string wb = "<workbook xmlns=\"urn:s\" xmlns:r=\"urn:r\">" + workbookPr + "<sheets>";
  std::string rels = "<Relationships xmlns=\"urn:p\">";
  ZipEntries parts;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"urn:x/worksheet\" Target=\"worksheets/sheet" +
            n + ".xml\"/>";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                       "<worksheet xmlns=\"urn:s\"><sheetData>" + sheets[i].second +
                           "</sheetData></worksheet>");
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  // The workbook part and its relationships come first, then the optional parts, then the sheets.
  // BrokenParts takes entries 0 and 1 by position, so this order has to stay.
  ZipEntries entries{{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels}};
  // An empty argument leaves the part out altogether instead of writing an empty one, so most
  // workbooks here also test reading without shared strings or styles.
  if (!sharedStrings.empty()) {
    entries.emplace_back("xl/sharedStrings.xml", "<sst xmlns=\"urn:s\">" + sharedStrings + "</sst>");
  }
  if (!styles.empty()) {
    entries.emplace_back("xl/styles.xml", "<styleSheet xmlns=\"urn:s\">" + styles + "</styleSheet>");
  }
  entries.insert(entries.end(), parts.begin(), parts.end());
  return entries;
}

std::string writeWorkbook(const TempDir& dir, const std::string& name, const ZipEntries& e) {
  std::string path = dir.file(name);
  writeZip(path, e);
  return path;
}

TEST(TagStripKeepLines, Cases) {
  struct Case {
    std::string in, want;
  };
  // Entities are decoded once: &amp;amp;lt; becomes &amp;lt; and not a bare bracket. The unknown
  // &amp;copy; stays as written, lines are trimmed of ideographic spaces too, blank lines go, and
  // a bracket that never closes is kept as text.
  const Case cases[] = {
      {"<w:t>Hel</w:t><w:t>lo</w:t>\n<w:t>World</w:t>", "Hello\nWorld"},
      {"a&amp;lt;b &quot;q&quot; &apos;s&apos; &gt;", "a&lt;b \"q\" 's' >"},
      {"&nbsp;x &#36;&#x4E2D; &copy; &#38;amp;", "&nbsp;x $中 &copy; &amp;"},
      {"  <p> one \t</p>\n\n \n\u3000two\u3000\n", "one\ntwo"},
      {"no tag <here", "no tag <here"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::tagStripKeepLines(c.in), c.want) << c.in;
}

TEST(OfficeText, LibreOfficeFixturesInEveryForm) {
  const std::string docx =
      "全文搜索测试\n第一段：合同编号 A-1024，价格 300 元。\n第二段\t制表符之后\n"
      "研发部门 R&D 与 <标签>\n姓名\n城市\n张三\n北京\n最后一段 Hello World";
  const std::string pptx = "演讲者备注：强调增长\n季度报告\n收入增长 20%\n成本 & 费用\n下一步计划";
  // Empty cells and rows keep their place: the blank line after the first data row is an empty
  // row, the double space after 0.25 an empty cell, and the space before the second sheet's text
  // its empty first column.
  const std::string xlsx =
      "\n# 销售\n产品 日期 数量 单价 金额 折扣\n苹果 2024-01-15 3 1,234.50 3,703.50 12.5%\n\n"
      "苹果 13:45 0.25  TRUE #DIV/0!\n\n# 备注\n 第二张表 R&D\n";
  // LibreOffice stores chapter 2 first; the table of contents comes last.
  const std::string epub =
      "第二章 结局 山里有一座庙 & 一位老和尚。\n第一章 开端 很久以前，有一座山。\n第一章 开端 第二章 结局";
  struct Case {
    const char* file;
    const char* as;
    // Refers to one of the strings above, so those have to outlive the table.
    const std::string& want;
  };
  const Case cases[] = {
      {"zh.docx", "zh.docx", docx},       {"zh.docx", "zh.WPS", docx},
      {"slides.pptx", "s.pptx", pptx},    {"slides.pptx", "s.dps", pptx},
      {"book.xlsx", "b.xlsx", xlsx},      {"book.xlsx", "b.xlsm", xlsx},
      {"book.xlsx", "b.et", xlsx},        {"book.epub", "b.epub", epub},
      {"zh.odt", "zh.odt", docx},         {"src/zh.fodt", "zh.fodt", docx},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The same content under another extension must give the same text; zh.WPS also shows that the
    // extension's case does not matter.
    auto t = extract::Text(copyAs(dir, c.file, c.as));
    ASSERT_TRUE(t) << c.as << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.as;
  }
}

TEST(OfficeText, DocxParagraphsRunsAndEntities) {
  TempDir dir;
  std::string path = dir.file("d.docx");
  // Adjacent runs join without a space and the empty paragraph adds no line. The w:tab inside
  // w:tabs defines a tab stop, so it must not come out as a tab character before C. The footer
  // part is not read.
  writeZip(path, {{"word/document.xml",
                   docxPart("<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t></w:r></w:p>"
                            "<w:p/><w:p><w:r><w:t>A</w:t><w:tab/><w:t>B &amp; &#36;&apos;</w:t></w:r></w:p>"
                            "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\"/></w:tabs></w:pPr><w:r><w:t>C</w:t></w:r></w:p>")},
                  {"word/footer1.xml", docxPart("<w:p><w:t>footer</w:t></w:p>")}});
  auto t = extract::docxText(path);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(*t, "Hello\nA\tB & $'\nC");
  // A part that does not parse is stripped as text, entities decoded alike.
  writeZip(path, {{"word/document.xml", "<w:p><w:t>Lennart&apos;s</w:t></w:p><w:p><w:t>&#x4E2D;<broken"}});
  // On failure value_or gives a string that cannot match, so the comparison fails without a
  // separate check of the result.
  EXPECT_EQ(extract::docxText(path).value_or("?"), "Lennart's\n中<broken");
}

// The document's own text: tabs and breaks kept, deleted revisions and
// field instructions left out, entities decoded once.
TEST(OfficeText, WordDetailsInEveryPackage) {
  // Ends in the first character of the last line; each file adds its own rest, so word.docx ends
  // in 第1页.
  const std::string want = "Invoice\tTotal\n第一行\n第二行\n保留条款\nLennart's Laptop & Raphaël\n第";
  // The page field's result is what the file holds: the headless
  // conversion that wrote the .odt had laid out no page, so it says 0.
  const std::pair<const char*, const char*> files[] = {
      {"word.docx", "1页"}, {"word.odt", "0页"}, {"src/word.fodt", "1页"}};
  for (const auto& [f, page] : files) {
    auto t = extract::Text(officeFixture(f));
    ASSERT_TRUE(t) << f << ": " << t.error().message;
    EXPECT_EQ(*t, want + page) << f;
    // The comparison above already rules these out; the loop makes a failure name the text that
    // leaked: a deleted revision, a field instruction, an undecoded entity.
    for (const char* never : {"作废", "PAGE", "&apos;", "Editor"}) {
      EXPECT_EQ(t->find(never), std::string::npos) << never << " in " << f;
    }
  }
}

TEST(OfficeText, OpenDocumentSlidesAndSheets) {
  auto odp = extract::Text(officeFixture("slides.odp"));
  ASSERT_TRUE(odp) << odp.error().message;
  auto fodp = extract::Text(officeFixture("src/slides.fodp"));
  ASSERT_TRUE(fodp) << fodp.error().message;
  // The zipped and the flat XML form of the same slides must read alike, as must the two forms of
  // the workbook below.
  EXPECT_EQ(*odp, *fodp);
  for (const char* want : {"季度报告", "收入增长 20%", "成本 & 费用", "下一步计划", "演讲者备注：强调增长"}) {
    EXPECT_NE(odp->find(want), std::string::npos) << want << " in " << *odp;
  }
  auto ods = extract::Text(officeFixture("book.ods"));
  ASSERT_TRUE(ods) << ods.error().message;
  EXPECT_EQ(*ods, extract::Text(officeFixture("src/book.fods")).value_or("?"));
  EXPECT_TRUE(ods->starts_with("\n# 销售\n产品 日期 数量 单价 金额 折扣\n")) << *ods;
  EXPECT_NE(ods->find("\n# 备注\n 第二张表 R&D\n"), std::string::npos) << *ods;

  auto sheets = extract::Sheets(officeFixture("book.ods"));
  ASSERT_TRUE(sheets) << sheets.error().message;
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ(sheets->at(0).Name, "销售");
  EXPECT_EQ(sheets->at(0).Rows.at(0), (std::vector<std::string>{"产品", "日期", "数量", "单价", "金额", "折扣"}));
  // The empty first cell is kept as an empty string, so a cell's index in the row is its column.
  EXPECT_EQ(sheets->at(1).Rows, (Rows{{"", "第二张表 R&D"}}));
  EXPECT_FALSE(extract::Sheets(officeFixture("zh.odt")));
}

TEST(OfficeText, OpenDocumentRepeatsAndDamage) {
  TempDir dir;
  auto ods = [](const std::string& rows) {
    return "<office:document-content xmlns:office=\"urn:o\" xmlns:table=\"urn:t\" xmlns:text=\"urn:x\">"
           "<office:body><office:spreadsheet><table:table table:name=\"S\">" + rows +
           "</table:table></office:spreadsheet></office:body></office:document-content>";
  };
  // A grid filled out to a million rows and sixteen thousand columns
  // unfolds only up to its last text.
  const std::string cell = "<table:table-cell><text:p>v</text:p></table:table-cell>";
  // One element stands for 16,384 empty cells; unfolding it in each of the 1,048,000 repeated rows
  // below would come to some 17 billion cells.
  const std::string blank = "<table:table-cell table:number-columns-repeated=\"16384\"/>";
  writeZip(dir.file("r.ods"),
           {{"content.xml", ods("<table:table-row table:number-rows-repeated=\"2\">" + cell +
                                "<table:table-cell table:number-columns-repeated=\"2\"/>" + cell +
                                blank + "</table:table-row><table:table-row table:number-rows-repeated=\"1048000\">" +
                                blank + "</table:table-row>")}});
  // Four cells, v, two empty ones and v, joined by single spaces leave three spaces between the
  // letters. The row comes twice, and the trailing blank cells and rows add nothing.
  EXPECT_EQ(extract::Text(dir.file("r.ods")).value_or("?"), "\n# S\nv   v\nv   v\n");
  writeZip(dir.file("none.odt"), {{"meta.xml", "<x/>"}});
  EXPECT_EQ(extract::Text(dir.file("none.odt")).error().message, "content.xml not found");
  writeZip(dir.file("bad.odt"), {{"content.xml", "<office:document-content><unclosed>"}});
  // Unlike a Word part that does not parse, this one is not stripped as text: the parser's error
  // comes back. Only its start is compared, as the rest is the parser's wording.
  EXPECT_TRUE(extract::Text(dir.file("bad.odt")).error().message.starts_with("xml: content.xml: "));
}

TEST(OfficeText, SlidesAndChaptersInDirectoryOrder) {
  TempDir dir;
  std::string pptx = dir.file("p.pptx");
  auto slide = [](const std::string& s) { return "<p:sld><a:p><a:r><a:t>" + s + "</a:t></a:r></a:p></p:sld>"; };
  // The entries are out of number order on purpose. slide1.xml holds two root elements, which is
  // not well-formed XML, yet the text of both is expected.
  writeZip(pptx, {{"ppt/slides/slide2.xml", slide("Two")},
                  {"ppt/slides/_rels/slide2.xml.rels", "<Relationships>rels</Relationships>"},
                  {"ppt/notesSlides/notesSlide1.xml", slide("Note")},
                  {"ppt/slideLayouts/slideLayout1.xml", slide("Layout")},
                  {"ppt/slides/slide1.xml", slide("One") + slide("Uno")},
                  {"ppt/slides/slide3.xml", slide("")}});
  auto p = extract::pptxText(pptx);
  ASSERT_TRUE(p) << p.error().message;
  // The order is that of the zip directory, not of the slide numbers, so Two comes before One.
  // Notes count as text, layouts and relationships do not, and the empty slide adds no line.
  EXPECT_EQ(*p, "Two\nNote\nOne\nUno");

  std::string zh100;
  // A long valid run before a single bad byte: the chapter has to stay UTF-8 with that byte
  // replaced by U+FFFD, not be read in another charset as gbk.html and latin.html are.
  for (int i = 0; i < 100; ++i) zh100 += "中";
  std::string epub = dir.file("b.epub");
  writeZip(epub, {{"OEBPS/chapter2.xhtml", "<html><body><p>第二章</p>\n<p>a&amp;b</p></body></html>"},
                  {"OEBPS/chapter1.XHTML", "<html><body><p>第一章</p></body></html>"},
                  {"OEBPS/style.css", "p { color: red }"},
                  {"OEBPS/empty.htm", "<html><body> </body></html>"},
                  {"OEBPS/gbk.html", std::string("<p>\xD6\xD0\xCE\xC4</p>")},
                  {"OEBPS/latin.html", std::string("<p>caf\xE9 M\xFCller</p>")},
                  {"OEBPS/damaged.html", "<p>" + zh100 + "\xFF</p>"}});
  auto e = extract::epubText(epub);
  ASSERT_TRUE(e) << e.error().message;
  // Within a chapter line breaks become single spaces, and between chapters there is one newline.
  // The style sheet and the blank chapter leave nothing behind.
  EXPECT_EQ(*e, "第二章 a&b\n第一章\n中文\ncafé Müller\n" + zh100 + "\uFFFD");
}

TEST(OfficeText, BrokenPackagesGiveErrorsOrTheStringsPass) {
  TempDir dir;
  // The sources get neutral names and are copied to each case's extension below, so that one
  // package can be tried as several formats.
  const std::string noDocument = dir.file("x.zip");
  writeZip(noDocument, {{"word/other.xml", docxPart("<w:p><w:t>elsewhere in the package</w:t></w:p>")}});
  const std::string shortDoc = dir.file("s.zip");
  writeZip(shortDoc, {{"word/document.xml", docxPart("<w:p><w:t>abc</w:t></w:p>")}});
  const std::string noSlides = dir.file("n.zip");
  writeZip(noSlides, {{"ppt/slides/slide1.xml", "<p:sld><a:p></a:p></p:sld>"},
                      {"docProps/app.xml", "<Properties>Presentation text outside slides</Properties>"}});
  // 4 signature bytes and 22 of text make 26; the length of 27 takes in the literal's closing zero
  // byte as well.
  const std::string notZip = dir.write("c.bin", std::string("\xD0\xCF\x11\xE0 legacy compound bytes", 27));
  std::string truncated;
  {
    // A zip's central directory sits at its end, so the first half of the file has lost it and no
    // longer opens as an archive.
    auto bytes = std::filesystem::file_size(officeFixture("zh.docx"));
    std::ifstream in(officeFixture("zh.docx"), std::ios::binary);
    truncated.resize(bytes / 2);
    in.read(truncated.data(), static_cast<std::streamsize>(truncated.size()));
  }
  const std::string cut = dir.write("t.bin", truncated);

  struct Case {
    const std::string& src;
    const char* as;
    const char* error;  // nullptr: the strings pass over the file
  };
  // The extension decides what a failed read leads to. In these cases .docx, .xlsx and .epub give
  // the error, while .wps, .et, .dps and .pptx take the strings pass; noDocument therefore fails
  // as a.docx but gives text as a.wps.
  const Case cases[] = {
      {noDocument, "a.docx", "document.xml not found"},
      {noDocument, "a.wps", nullptr},
      {noSlides, "a.pptx", nullptr},
      {noSlides, "a.dps", nullptr},
      {noDocument, "a.epub", "no epub text"},
      {notZip, "a.docx", "zip: not a zip archive"},
      {notZip, "a.wps", nullptr},
      {notZip, "a.xlsx", "zip: not a zip archive"},
      {notZip, "a.et", nullptr},
      {cut, "a.docx", "zip: not a zip archive"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.as);
    // Several cases share a name such as a.docx, so the copy has to replace the one before it.
    std::filesystem::copy_file(c.src, path, std::filesystem::copy_options::overwrite_existing);
    auto t = extract::Text(path);
    if (c.error != nullptr) {
      ASSERT_FALSE(t) << c.as;
      EXPECT_EQ(t.error().message, c.error) << c.as;
    } else {
      ASSERT_TRUE(t) << c.as << ": " << t.error().message;
      // The expected text comes from the strings pass itself, run over the same file, so this
      // checks which path was taken and not how that pass works.
      EXPECT_EQ(*t, *extract::binaryFileText(path)) << c.as;
    }
  }

  // The structured readers' own errors, before any fallback.
  auto slides = extract::pptxText(noSlides);
  ASSERT_FALSE(slides);
  EXPECT_EQ(slides.error().message, "no slide text");
  // Short text from a .docx stays; a .wps that short takes the strings pass.
  std::filesystem::copy_file(shortDoc, dir.file("short.docx"));
  EXPECT_EQ(extract::Text(dir.file("short.docx")).value_or("?"), "abc");
  std::filesystem::copy_file(shortDoc, dir.file("short.wps"));
  EXPECT_EQ(extract::Text(dir.file("short.wps")).value_or("?"),
            *extract::binaryFileText(dir.file("short.wps")));

  auto missing = extract::Text(dir.file("missing.docx"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + dir.file("missing.docx") + ": No such file or directory");
}

// Sets the uncompressed size of every entry, in its local header and in the
// central directory, to about 4 GB.
void claimHugeSizes(std::string& zip) {
  // Finds each header by its signature in the raw bytes and overwrites the four size bytes at the
  // given offset from it. The uncompressed size lies at 22 in a local header and at 24 in a
  // central directory record.
  auto patch = [&](const char* sig, size_t offset) {
    for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
      // Little-endian F0 FF FF FF is 0xFFFFFFF0, or 4,294,967,280. All four bytes at FF would
      // instead mean that the size is held in a ZIP64 field.
      for (size_t k = 0; k < 4; ++k) zip[at + offset + k] = static_cast<char>(k == 0 ? 0xF0 : 0xFF);
    }
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
}

TEST(Zip, ReadsAreBoundedWhateverTheEntryClaims) {
  TempDir dir;
  const std::string path = dir.file("big.zip");
  writeZip(path, {{"a.txt", std::string(5000, 'a')}, {"word/document.xml", docxPart("<w:p><w:t>bomb</w:t></w:p>")}});
  auto zip = extract::ZipArchive::open(path);
  ASSERT_TRUE(zip) << zip.error().message;
  EXPECT_EQ(zip->names(), (std::vector<std::string>{"a.txt", "word/document.xml"}));
  auto small = zip->read(0, 1000);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().message, "zip: entry a.txt larger than 1000 bytes");
  // The refused read leaves the archive usable: the same entry, read without the small limit,
  // gives its 5000 bytes.
  EXPECT_EQ(zip->read(0).value_or("").size(), 5000u);

  // An entry that claims 4 GB is read as what it really inflates to (or
  // refused), never allocated at its claimed size.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  claimHugeSizes(bytes);
  const std::string bomb = dir.write("bomb.docx", bytes);
  auto t = extract::Text(bomb);
  if (t) EXPECT_EQ(*t, "bomb");
  else EXPECT_EQ(t.error().message.rfind("zip: ", 0), 0u) << t.error().message;
}

TEST(NumberFormat, Cases) {
  struct Case {
    const char* code;
    double v;
    const char* want;
  };
  // Halves round away from zero, so 2.5 gives 3 and 12.5% gives 13%. 1.005 must give 1.01 although
  // the nearest double lies just below it, so rounding cannot go by the binary value alone. A
  // comma after the last digit divides by a thousand: 1234567 becomes 1234.567, shown as 1,235. An
  // underscore leaves a space for the character after it, hence the blank after 1.00.
  const Case cases[] = {
      {"General", 3, "3"},
      {"General", 0.1 + 0.2, "0.3"},
      {"General", -1234567.891, "-1234567.891"},
      {"General", 1e20, "1E+20"},
      {"0", 2.5, "3"},
      {"0.00", 3.14159, "3.14"},
      {"0.00", 1.005, "1.01"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0,", 1234567, "1,235"},
      {"0%", 0.125, "13%"},
      {"0.0%", 0.125, "12.5%"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.000999, "9.99E-04"},
      {"#,##0 ;(#,##0)", -1234, "(1,234)"},
      {"\"¥\"#,##0.00", 5, "¥5.00"},
      {"[$¥-804]#,##0.00", 5, "¥5.00"},
      {"0.00;[Red]-0.00", -2, "-2.00"},
      {"0.00_);(0.00)", 1, "1.00 "},
      {"#.##", 0.5, ".5"},
      {"000", 7, "007"},
      {"0\" 元\"", 300, "300 元"},
      {"@", 12, "12"},
      {"yyyy\\-mm\\-dd", 45306, "2024-01-15"},
      {"yyyy/m/d", 45306, "2024/1/15"},
      {"yyyy\"年\"m\"月\"d\"日\"", 45306, "2024年1月15日"},
      {"hh:mm", 0.572916666666667, "13:45"},
      {"h:mm AM/PM", 0.572916666666667, "1:45 PM"},
      {"上午/下午h\"时\"mm\"分\"", 0.25, "上午6时00分"},
      {"yyyy-mm-dd hh:mm:ss", 45306.5, "2024-01-15 12:00:00"},
      {"[h]:mm:ss", 1.5, "36:00:00"},
      {"mm:ss.0", 1.5 / 86400, "00:01.5"},
      {"dddd, mmmm d", 45306, "Monday, January 15"},
      {"d-mmm-yy", 45306, "15-Jan-24"},
      {"aaaa", 45306, "星期一"},
      {"m/d/yyyy", 1, "1/1/1900"},
      {"m/d/yyyy", 60, "2/29/1900"},
      {"m/d/yyyy", 61, "3/1/1900"},
      {"yyyy-mm-dd", -1, "-1"},
  };
  // Dates are day counts with the time as a fraction: 0.5729... of 24 hours is 13.75, so 13:45,
  // and [h] does not wrap at a day, so 1.5 gives 36 hours. Day 60 is 29 February 1900, a date that
  // never was but that Excel counts, which makes 61 the first of March. An m beside seconds means
  // minutes. A negative value has no date and comes out as a plain number.
  for (const auto& c : cases) {
    EXPECT_EQ(extract::NumberFormat(c.code).format(c.v), c.want) << c.code << " " << c.v;
  }
  // The second argument selects the 1904 date system, in which day 0 is 1 January 1904.
  EXPECT_EQ(extract::NumberFormat("yyyy-mm-dd").format(0, true), "1904-01-01");
  EXPECT_TRUE(extract::NumberFormat(extract::builtinNumberFormat(22)).isDate());
  EXPECT_FALSE(extract::NumberFormat(extract::builtinNumberFormat(4)).isDate());
}

// Gives the rows up to the end or to the first one whose cells fail to read. A sheet that does not
// open is recorded as a test failure and gives no rows; ASSERT cannot be used here, since it
// returns no value.
Rows readRows(const extract::XlsxWorkbook& book, const std::string& sheet) {
  Rows rows;
  auto it = book.rows(sheet);
  EXPECT_TRUE(it) << (it ? "" : it.error().message);
  if (!it) return rows;
  while (it->next()) {
    auto cells = it->cells();
    if (!cells) break;
    rows.push_back(*cells);
  }
  return rows;
}

TEST(XlsxWorkbook, CellTextsByKindAndColumn) {
  TempDir dir;
  // Cells refer to these strings by position, from 0. The rPh text is a reading aid and not part
  // of the string. _x000D_ stands for a carriage return and _x005F_ for an underscore, so the
  // third string ends in "break_x".
  const std::string sst =
      "<si><t>plain&apos;s&#x4E2D;</t></si>"
      "<si><r><t>ri</t></r><r><rPr/><t xml:space=\"preserve\">ch </t></r>"
      "<rPh><t>ignored reading</t></rPh></si>"
      "<si><t>line_x000D_break_x005F_x</t></si>";
  // A cell's s attribute counts the xf elements of cellXfs only. If the one in cellStyleXfs were
  // counted too, every index would shift by one and the date in A5 would come out as 45306.
  const std::string styles =
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/></numFmts>"
      "<cellStyleXfs><xf numFmtId=\"10\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"10\"/>"
      "<xf numFmtId=\"4\"/></cellXfs>";
  // Rows 1 and 3 and cell B2 are missing, so the reader has to fill the gaps from the references.
  // The inline string has no reference and takes the column after C2.
  const std::string data =
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c>"
      "<c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"b\"><v>1</v></c><c r=\"B4\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"D4\"><f>SUM(1)</f></c><c r=\"E4\" s=\"4\"/></row>"
      "<row r=\"5\"><c r=\"A5\" s=\"1\"><v>45306</v></c><c r=\"B5\" s=\"2\"><v>45306</v></c>"
      "<c r=\"C5\" s=\"3\"><v>0.5</v></c><c r=\"D5\" s=\"4\"><v>1234.5</v></c>"
      "<c r=\"E5\" t=\"str\"><f>A1</f><v>text</v></c><c r=\"F5\"><v>0.30000000000000004</v></c>"
      "<c r=\"G5\" t=\"s\"><v>2</v></c><c r=\"H5\" t=\"s\"><v>99</v></c><c r=\"I5\" s=\"77\"><v>7</v></c></row>";
  auto path = writeWorkbook(dir, "w.xlsx", workbook({{"Data", data}, {"Empty", ""}}, sst, styles));
  auto book = extract::XlsxWorkbook::open(path);
  ASSERT_TRUE(book) << book.error().message;
  EXPECT_EQ(book->sheetNames(), (std::vector<std::string>{"Data", "Empty"}));
  // In row 4 the formula without a value still counts as a cell, while E4, with a style only, does
  // not lengthen the row. In row 5 string index 99 is past the table and comes out as the number
  // itself, and style 77 is past the list, so 7 is shown plain.
  const Rows want{{},
                  {"plain's中", "", "rich ", "inline"},
                  {},
                  {"TRUE", "#N/A", "", ""},
                  {"2024/1/15", "2024年1月", "50.00%", "1,234.50", "text", "0.3", "line\rbreak_x",
                   "99", "7"}};
  EXPECT_EQ(readRows(*book, "Data"), want);
  EXPECT_EQ(readRows(*book, "Empty"), Rows{});
  // A sheet name the workbook does not have is an error, unlike a sheet without rows.
  EXPECT_FALSE(book->rows("Missing"));

  // Neither the row nor the cell has a reference, so both fall at the start of the sheet. With
  // date1904 set, day 0 must read as 1904/1/1.
  auto old = writeWorkbook(dir, "1904.xlsx",
                           workbook({{"S", "<row><c s=\"1\"><v>0</v></c></row>"}}, "",
                                    "<cellXfs><xf/><xf numFmtId=\"14\"/></cellXfs>",
                                    "<workbookPr date1904=\"1\"/>"));
  auto book1904 = extract::XlsxWorkbook::open(old);
  ASSERT_TRUE(book1904) << book1904.error().message;
  EXPECT_EQ(readRows(*book1904, "S"), Rows{{"1904/1/1"}});
}

TEST(XlsxWorkbook, RowsStreamUpToTheLastRowElement) {
  TempDir dir;
  auto path = writeWorkbook(
      dir, "far.xlsx", workbook({{"S", "<row r=\"1000000\"><c r=\"B1000000\"><v>7</v></c></row>"}}));
  auto book = extract::XlsxWorkbook::open(path);
  ASSERT_TRUE(book) << book.error().message;
  auto rows = book->rows("S");
  ASSERT_TRUE(rows);
  // The sheet holds a single row element, numbered 1,000,000. The reader has to give 999,999 empty
  // rows before it, so that a row's position stays its number; they are counted here and not
  // collected.
  int64_t count = 0, nonEmpty = 0;
  std::vector<std::string> last;
  while (rows->next()) {
    ++count;
    last = rows->cells().value();
    nonEmpty += last.empty() ? 0 : 1;
  }
  EXPECT_EQ(count, 1000000);
  EXPECT_EQ(nonEmpty, 1);
  EXPECT_EQ(last, (std::vector<std::string>{"", "7"}));
}

TEST(XlsxWorkbook, BrokenParts) {
  TempDir dir;
  // The sheet part breaks off after two rows.
  ZipEntries cut = workbook({{"Cut", "<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"},
                             {"Bad", ""}});
  for (auto& [name, data] : cut) {
    // Drops the closing tags and starts a third row that breaks off inside its first cell's tag,
    // so two rows are whole and the parser meets the damage in the third.
    if (name == "xl/worksheets/sheet1.xml") data = data.substr(0, data.find("</sheetData>")) + "<row r=\"3\"><c";
    if (name == "xl/worksheets/sheet2.xml") data = "not xml at all";
  }
  auto path = writeWorkbook(dir, "cut.xlsx", cut);
  auto book = extract::XlsxWorkbook::open(path);
  ASSERT_TRUE(book) << book.error().message;
  auto rows = book->rows("Cut");
  ASSERT_TRUE(rows);
  // The third next() succeeds because the row's own start tag is whole; the damage shows only when
  // its cells are read. After that failure next() ends the sheet.
  ASSERT_TRUE(rows->next() && rows->next() && rows->next());
  EXPECT_EQ(rows->rowNumber(), 3);
  auto third = rows->cells();
  ASSERT_FALSE(third);
  EXPECT_NE(third.error().message.find("xl/worksheets/sheet1.xml"), std::string::npos) << third.error().message;
  EXPECT_FALSE(rows->next());
  EXPECT_FALSE(book->rows("Bad"));

  // Text keeps every heading and the rows read before the break.
  EXPECT_EQ(extract::xlsxText(path).value_or("?"), "\n# Cut\n1\n2\n\n# Bad\n");
  // Here Bad is left out altogether, while the text above keeps its heading. Rows of Cut from
  // before the break stay in both.
  auto sheets = extract::Sheets(path);
  ASSERT_TRUE(sheets) << sheets.error().message;
  ASSERT_EQ(sheets->size(), 1u);
  EXPECT_EQ((*sheets)[0].Name, "Cut");
  EXPECT_EQ((*sheets)[0].Rows, (Rows{{"1"}, {"2"}}));

  // Entries 0 and 1 are the workbook and its relationships, so both sheets are still listed, but
  // one part does not parse and the other is absent.
  auto onlyBad = writeWorkbook(dir, "bad.xlsx", {cut[0], cut[1], {"xl/worksheets/sheet1.xml", "<<"}});
  EXPECT_EQ(extract::Sheets(onlyBad).error().message, "no sheets");

  auto noBook = writeWorkbook(dir, "nobook.xlsx", {{"xl/worksheets/sheet1.xml", "<worksheet/>"}});
  EXPECT_EQ(extract::Sheets(noBook).error().message, "workbook.xml not found");
  EXPECT_EQ(extract::xlsxText(noBook).error().message, "workbook.xml not found");

  // A row number that is not a number costs the sheet its rows, not the whole read.
  auto badRow = writeWorkbook(dir, "badrow.xlsx", workbook({{"S", "<row r=\"x\"/>"}}));
  auto badRows = extract::Sheets(badRow);
  ASSERT_TRUE(badRows);
  EXPECT_EQ((*badRows)[0].Rows, Rows{});
}

TEST(XlsxText, StopsAfterTheRowThatCrossesAMillionCharacters) {
  TempDir dir;
  std::string data;
  const std::string cell = "<c t=\"inlineStr\"><is><t>" + std::string(1000, 'x') + "</t></is></c>";
  // 1100 rows of 1000 characters run well past the million, so the reading has to stop inside this
  // sheet.
  for (int r = 1; r <= 1100; ++r) data += "<row>" + cell + "</row>";
  auto path = writeWorkbook(dir, "long.xlsx", workbook({{"A", data}, {"B", "<row><c><v>1</v></c></row>"}}));
  auto t = extract::xlsxText(path);
  ASSERT_TRUE(t) << t.error().message;
  // 1000 rows hold exactly 1,000,000 characters of cell text, which does not cross the limit; row
  // 1001 does and is kept whole. Line ends do not count, or fewer rows would fit. Sheet B is left
  // out together with its heading.
  EXPECT_EQ(*t, "\n# A\n" + [&] {
    std::string rows;
    for (int r = 0; r < 1001; ++r) rows += std::string(1000, 'x') + "\n";
    return rows;
  }());
}

TEST(Sheets, BoundsAndDispatch) {
  TempDir dir;
  std::string tall, wide;
  // Each cell holds its own position, rows from 1 and columns from 0, so the last value kept tells
  // where the cut fell: 5000 for 5000 rows, 127 for 128 columns.
  for (int r = 1; r <= 6000; ++r) tall += "<row><c><v>" + std::to_string(r) + "</v></c></row>";
  for (int c = 0; c < 200; ++c) wide += "<c><v>" + std::to_string(c) + "</v></c>";
  auto path = writeWorkbook(dir, "big.XLSX", workbook({{"Tall", tall}, {"Wide", "<row>" + wide + "</row>"}}));
  auto sheets = extract::Sheets(path);
  ASSERT_TRUE(sheets) << sheets.error().message;
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ((*sheets)[0].Rows.size(), 5000u);
  EXPECT_EQ((*sheets)[0].Rows.back(), std::vector<std::string>{"5000"});
  ASSERT_EQ((*sheets)[1].Rows.size(), 1u);
  EXPECT_EQ((*sheets)[1].Rows[0].size(), 128u);
  EXPECT_EQ((*sheets)[1].Rows[0].back(), "127");

  // The content is a lone x, so the refusal rests on the extension, which the message gives in
  // lower case, or as nothing when there is none.
  const std::pair<const char*, const char*> others[] = {
      {"a.XLSB", "not a spreadsheet: .xlsb"}, {"a.csv", "not a spreadsheet: .csv"}, {"noext", "not a spreadsheet: "}};
  for (const auto& [name, want] : others) {
    auto r = extract::Sheets(dir.write(name, "x"));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, want) << name;
  }
  // A legacy compound .et fails at the archive stage; nothing falls back.
  auto et = extract::Sheets(dir.write("legacy.et", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)));
  ASSERT_FALSE(et);
  EXPECT_EQ(et.error().message, "zip: not a zip archive");
}

TEST(Sheets, LibreOfficeWorkbook) {
  auto sheets = extract::Sheets(officeFixture("book.xlsx"));
  ASSERT_TRUE(sheets) << sheets.error().message;
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ((*sheets)[0].Name, "销售");
  // The empty third row and the empty cell before TRUE are kept, so indices match the sheet's rows
  // and columns.
  EXPECT_EQ((*sheets)[0].Rows,
            (Rows{{"产品", "日期", "数量", "单价", "金额", "折扣"},
                  {"苹果", "2024-01-15", "3", "1,234.50", "3,703.50", "12.5%"},
                  {},
                  {"苹果", "13:45", "0.25", "", "TRUE", "#DIV/0!"}}));
  EXPECT_EQ((*sheets)[1].Name, "备注");
  EXPECT_EQ((*sheets)[1].Rows, (Rows{{"", "第二张表 R&D"}}));
}

}  // namespace

namespace {

// Runs check in a child process whose address space is held to limit
// bytes, and gives what check returned ("" for a pass); an allocation past
// the limit fails the child. The sanitizers reserve far more address space
// than any limit that means something: under them check runs unlimited.
std::string underMemoryLimit(size_t limit, const std::function<std::string()>& check) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)limit;
  return check();
#else
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Set after the fork, so the test process itself stays unlimited. The limit covers the whole
    // address space, including what the child inherits from its parent.
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    std::string msg;
    // A failed allocation arrives as bad_alloc and becomes a message; uncaught, it would unwind
    // into the child's copy of the test runner.
    try {
      msg = check();
    } catch (const std::exception& e) {
      msg = std::string("threw: ") + e.what();
    }
    if (!msg.empty()) (void)!write(fds[1], msg.data(), msg.size());
    // Returning would run the remaining tests a second time in the child, and exit would flush
    // output buffers copied from the parent. _exit does neither.
    _exit(0);
  }
  // While the parent holds the write end open, read never sees the end of the pipe and the loop
  // below would hang.
  close(fds[1]);
  std::string msg;
  char buf[512];
  // Reads to the end before waiting: a child blocked on a full pipe would never exit, and waitpid
  // would then never return.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that crashes may write nothing, so its status is checked too; otherwise an empty
  // message would pass for success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return msg + " (child ended abnormally)";
  return msg;
#endif
}

// "" when t is text of exactly kTextCap characters that starts with head.
std::string cutToCap(const common::Result<std::string>& t, const std::string& head) {
  if (!t) return "failed: " + t.error().message;
  // Counts characters, not bytes, as the test words mix Chinese with ASCII. The count must equal
  // the cap, so a reader that stops early fails as much as one that runs over.
  const size_t chars = common::countChars(*t);
  if (chars != extract::kTextCap) return "kept " + std::to_string(chars) + " characters";
  if (!t->starts_with(head)) return "starts " + t->substr(0, 40);
  return "";
}

// Kept out of line: GCC otherwise spends minutes folding the constant calls.
[[gnu::noipa]] std::string ofRepeats(const std::string& unit, size_t bytes) {
  // Adds whole units, so the result may run past bytes by less than one unit; callers that need a
  // repeat count divide by its real size. unit must not be empty, or the loop never ends.
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

}  // namespace

TEST(Zip, StreamsStopAtTheEntryBoundAndTheArchiveBound) {
  TempDir dir;
  const std::string path = dir.file("p.zip");
  writeZip(path, {{"a", std::string(5000, 'a')}, {"b", std::string(4096, 'b')}, {"c", std::string(3000, 'c')}});
  struct Case {
    // The first number limits one entry, the second what all entries of the archive give together.
    extract::ZipBounds bounds;
    std::vector<size_t> got;  // bytes each entry gives, in order
    std::vector<bool> cut;
    const char* note;
  };
  // With 4096 per entry, a is cut but b, exactly that long, is not. With 10,000 for the archive, a
  // and b take 5000 + 4096 = 9096 and leave 904 for c. At 12,096 all three just fit and nothing is
  // cut; at 9096 nothing is left for c, which counts as cut with no bytes read.
  const Case cases[] = {
      {{4096, 1u << 30}, {4096, 4096, 3000}, {true, false, false}, "zip: a inflates to more than 4096 bytes"},
      {{1u << 20, 10000}, {5000, 4096, 904}, {false, false, true}, "zip: package inflates to more than 10000 bytes"},
      {{1u << 20, 12096}, {5000, 4096, 3000}, {false, false, false}, ""},
      {{1u << 20, 9096}, {5000, 4096, 0}, {false, false, true}, "zip: package inflates to more than 9096 bytes"},
  };
  for (const auto& c : cases) {
    auto zip = extract::ZipArchive::open(path, c.bounds);
    ASSERT_TRUE(zip) << zip.error().message;
    // The order matters, since the entries draw on one shared allowance and the expected sizes
    // assume that a is read first.
    for (size_t i = 0; i < 3; ++i) {
      auto s = zip->stream(i);
      ASSERT_TRUE(s);
      size_t total = 0;
      char buf[1000];
      while (auto n = s->read(buf, sizeof buf).value_or(0)) total += n;
      EXPECT_EQ(total, c.got[i]) << c.note << " entry " << i;
      EXPECT_EQ(s->cut(), c.cut[i]) << c.note << " entry " << i;
    }
    EXPECT_EQ(zip->cutNote(), c.note);
    // Using up the allowance exactly counts as spent even when nothing was cut, as in the 12,096
    // case.
    EXPECT_EQ(zip->spent(), c.bounds.archive <= 12096) << c.note;
  }
  // A whole read of a cut entry fails with the bound.
  auto zip = extract::ZipArchive::open(path, {4096, 1u << 30});
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->read(0).error().message, "zip: a inflates to more than 4096 bytes");
  // The failure is the entry's own: b, exactly at the bound, is still read whole.
  EXPECT_EQ(zip->read(1).value_or("").size(), 4096u);
}

// The packages of the test below, in dir. Written by a function of their
// own, so that their bodies are freed before the readers run under a limit.
void writeHostilePackages(const TempDir& dir, const std::string& words) {
  // Bodies of a few MiB, repeated: the files stay small.
  const std::string para = ofRepeats("<w:p><w:r><w:t>" + ofRepeats(words, 4000) + "</w:t></w:r></w:p>", 4u << 20);
  const std::string docHead = "<w:document xmlns:w=\"urn:w\"><w:body>";
  const std::string docTail = "</w:body></w:document>";
  // Rounds down: para is slightly over 4 MiB, so this gives 74 repeats, about 296 MiB.
  const size_t over = (300u << 20) / para.size();  // parts of 300 MiB, past the entry bound

  std::vector<RepeatedEntry> slides;
  const std::string slidePara = ofRepeats("<a:p><a:r><a:t>" + ofRepeats(words, 1000) + "</a:t></a:r></a:p>", 200u << 10);
  for (int i = 0; i < 4000; ++i) {
    // 4000 slides of 200 KiB: some 800 MiB of slides in all.
    slides.push_back({"ppt/slides/slide" + std::to_string(i + 1) + ".xml", "<p:sld>", slidePara, 1, "</p:sld>"});
  }
  writeRepeatedZip(dir.file("many.pptx"), slides);
  writeRepeatedZip(dir.file("deep.docx"), {{"word/document.xml", docHead, para, over, docTail}});
  // Damaged at its start (an entity never declared): stripped as text.
  writeRepeatedZip(dir.file("damaged.docx"),
                   {{"word/document.xml", docHead + "<w:p><w:t>&undeclared;</w:t></w:p>", para, over, docTail}});
  // A tag of 40 MiB: refused by the parser, then stripped as text.
  writeRepeatedZip(dir.file("longtag.docx"),
                   {{"word/document.xml", docHead + "<w:p><w:t>start</w:t></w:p><w:p w:x=\"", ofRepeats(words, 1u << 20),
                     40, "\"/>" + docTail}});
  const std::string odfPara = ofRepeats("<text:p>" + ofRepeats(words, 4000) + "</text:p>", 4u << 20);
  writeRepeatedZip(dir.file("deep.odt"),
                   {{"content.xml",
                     "<office:document-content xmlns:office=\"urn:o\" xmlns:text=\"urn:t\"><office:body><office:text>",
                     odfPara, (300u << 20) / odfPara.size(), "</office:text></office:body></office:document-content>"}});
  const std::string htmlPara = ofRepeats("<p>" + ofRepeats(words, 4000) + "</p>", 4u << 20);
  writeRepeatedZip(dir.file("deep.epub"),
                   {{"OEBPS/c1.xhtml", "<html><body>", htmlPara, (300u << 20) / htmlPara.size(), "</body></html>"}});
  // Text that runs on without markup: the parser holds it until the next '<'.
  writeRepeatedZip(dir.file("run.epub"), {{"OEBPS/c1.xhtml", "<html><body><p>", ofRepeats(words, 4u << 20), 75,
                                           "</p></body></html>"}});
  // Deleted text, never kept, past the entry bound: the text before it stays.
  writeRepeatedZip(dir.file("deleted.docx"),
                   {{"word/document.xml", docHead + "<w:p><w:r><w:t>start</w:t></w:r></w:p><w:del><w:t>",
                     ofRepeats(words, 4u << 20), 65, "</w:t></w:del><w:p><w:r><w:t>end</w:t></w:r></w:p>" + docTail}});
}


// Packages that inflate to hundreds of megabytes are read within a memory
// limit far below that: parts stream into the parser, reading ends once
// the text is at the cap, and no part is inflated past the bound.
TEST(PackageBounds, HostileInflationIsReadWithinAMemoryLimit) {
  TempDir dir;
  const std::string words = "合同价格 north 报告 ";
  writeHostilePackages(dir, words);

  struct Case {
    const char* file;
    std::function<std::string(const common::Result<std::string>&)> expect;
  };
  // head is captured by value because the returned check outlives the call, and some cases pass a
  // temporary string.
  const auto capped = [](const std::string& head) {
    return [head](const common::Result<std::string>& t) { return cutToCap(t, head); };
  };
  // 12 bytes are the four Chinese characters at the start, three bytes each, so the cut does not
  // split one.
  const std::string head = words.substr(0, 12);
  // The two damaged parts have to keep what stripping leaves: the undeclared entity as written,
  // and the opening of the oversized tag as text after the line before it.
  const Case cases[] = {
      {"many.pptx", capped(head)},
      {"deep.docx", capped(head)},
      {"damaged.docx", capped("&undeclared;\n" + head)},
      {"longtag.docx", capped("start\n<w:p w:x=\"" + head)},
      {"deep.odt", capped(head)},
      {"deep.epub", capped(head)},
      {"run.epub", capped(head)},
      {"deleted.docx",
       [](const common::Result<std::string>& t) -> std::string {
         // Only the text before the deletion is expected. The deleted words are never kept, and
         // the closing "end" lies beyond the point where reading the part stops.
         if (!t) return "failed: " + t.error().message;
         return *t == "start" ? "" : "text " + t->substr(0, 40);
       }},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.file);
    // The extraction and its check both run in the child. A gtest failure recorded there would be
    // lost with it, which is why the checks return strings and only the comparison happens here.
    EXPECT_EQ(underMemoryLimit(512u << 20, [&] { return c.expect(extract::Text(path)); }), "") << c.file;
  }
}

TEST(OfficeText, EpubChaptersThatFailToReadAreLeftOut) {
  TempDir dir;
  std::string story;
  // The changing numbers keep the chapter from compressing too far: its deflated data has to reach
  // beyond the 200 bytes that damage skips.
  for (int i = 0; i < 400; ++i) story += "line " + std::to_string(i * 7919 % 1000) + " of the lost chapter; ";
  // Bytes in the middle of the chapter's deflated data damaged.
  auto damage = [](const std::string& path, const std::string& entry) {
    std::string bytes = testutil::readFile(path);
    // The first occurrence of the name is in the entry's local header, directly before its data,
    // so 200 bytes further on lies inside the deflated stream.
    const size_t at = bytes.find(entry) + entry.size() + 200;
    for (size_t k = 0; k < 16; ++k) bytes[at + k] = static_cast<char>(0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::string book = dir.file("b.epub");
  writeZip(book, {{"OEBPS/c1.xhtml", "<html><body><p>第一章</p></body></html>"},
                  {"OEBPS/c2.xhtml", "<html><body><p>" + story + "</p></body></html>"},
                  {"OEBPS/c3.xhtml", "<html><body><p>第三章</p></body></html>"}});
  damage(book, "OEBPS/c2.xhtml");
  auto t = extract::Text(book);
  ASSERT_TRUE(t) << t.error().message;
  // The chapter's start could still be inflated, but none of it is kept: a chapter is given whole
  // or left out, and its neighbours stay.
  EXPECT_EQ(*t, "第一章\n第三章");

  // A book whose every chapter fails is an error, not the strings pass.
  const std::string none = dir.file("none.epub");
  writeZip(none, {{"OEBPS/c2.xhtml", "<html><body><p>" + story + "</p></body></html>"}});
  damage(none, "OEBPS/c2.xhtml");
  auto n = extract::Text(none);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "no epub text");
}

// Text built piece by piece is the text the whole-document functions give,
// wherever the pieces are cut.
TEST(KeptText, PiecesGiveTheWholeTextsLayout) {
  const std::string inputs[] = {
      "  one  two \n\n\t three\u3000\n  ",
      "中文 \xE3\x80\x80 句子\n\xFF bad \xE4\xB8 cut\n",
      "\n\n",
      "a\r\nb\u00a0\u00a0c  ",
  };
  // Tries every split, including an empty first or second piece, so the cut also falls inside
  // multi-byte characters, between \r and \n, and within runs of blanks.
  for (const auto& in : inputs) {
    for (size_t cut = 0; cut <= in.size(); ++cut) {
      extract::KeptText lines(extract::KeptText::Layout::Lines, SIZE_MAX);
      extract::KeptText blanks(extract::KeptText::Layout::Blanks, SIZE_MAX);
      for (auto* k : {&lines, &blanks}) {
        k->add(std::string_view(in).substr(0, cut));
        k->add(std::string_view(in).substr(cut));
      }
      const std::string l = lines.take(), b = blanks.take();
      EXPECT_EQ(l, extract::trimLines(in)) << cut;
      EXPECT_EQ(b, common::collapseSpace(in)) << cut;
      // Asked after take(), so the count has to survive the text being handed over and match it.
      EXPECT_EQ(lines.chars(), common::countChars(l)) << cut;
    }
  }
  // Full at the cap; a rollback drops what came after the mark.
  extract::KeptText k(extract::KeptText::Layout::Lines, 5);
  k.add("ab");
  auto m = k.mark();
  // Together with "ab" this is more than 5 characters however the lines join, so the text is full
  // until the rollback takes it back to the mark.
  k.add("cd\n   e");
  EXPECT_TRUE(k.full());
  k.rollback(m);
  EXPECT_FALSE(k.full());
  // Text added after the rollback starts a line of its own, trimmed as usual, which gives "ab", a
  // newline and "x".
  k.add(" x ");
  EXPECT_EQ(k.take(), "ab\nx");
}

TEST(PieceDecoder, PiecesDecodeAsTheWholeBytes) {
  // The UTF-16 inputs hold zero bytes, so their lengths are given; otherwise the strings would end
  // at the first zero.
  const std::string inputs[] = {
      "plain ascii",
      "\xEF\xBB\xBF中文 UTF-8 with a mark",
      "中文 \xF0\x9F\x98\x80 in UTF-8",
      std::string("\xFF\xFEh\0i\0=\xD8\x00\xDE=\xD8", 12),  // UTF-16LE: a pair, a lone high half
      std::string("\xFE\xFF\0h\xD8\x3D\xDE\x00\0!\0", 11),  // UTF-16BE: a pair, an odd byte
      "\xD6\xD0\xCE\xC4 GBK \xB1\xED",
      "valid start \xE4\xB8\xAD then \xFF not UTF-8 \xD6\xD0",
      "\xE4\xB8",
      "",
  };
  for (const auto& in : inputs) {
    for (size_t cut = 0; cut <= in.size(); ++cut) {
      std::string out;
      std::optional<extract::Charset> charset;
      // The first attempt has no charset and takes the bytes as UTF-8. If the decoder finds they
      // are not, it names the charset, and the second attempt decodes everything again from the
      // start with it.
      for (int attempt = 0; attempt < 2; ++attempt) {
        extract::PieceDecoder d = charset ? extract::PieceDecoder(*charset) : extract::PieceDecoder();
        // Assigned, not appended, so output from a first attempt in the wrong charset is dropped.
        // The flag marks the last piece: only then can an unfinished sequence at the end, such as
        // \xE4\xB8, be settled.
        out = d.feed(std::string_view(in).substr(0, cut), false);
        out += d.feed(std::string_view(in).substr(cut), true);
        if (!d.notUtf8()) break;
        charset = d.charset();
      }
      EXPECT_EQ(out, extract::decodeBytes(std::string_view(in))) << in << " cut at " << cut;
    }
  }
}
