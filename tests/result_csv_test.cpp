// The CSV export without widgets, and the type groups' texts.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "app/shell/result_csv.h"
#include "app/shell/type_groups.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

// The extension keeps its dot and the letter case of the name, and is empty when there is no dot.
// With "/" as the folder the path begins with two slashes.
store::Hit hit(const std::string& dir, const std::string& name, int64_t mtime = 0) {
  store::Hit h;
  h.Path = dir + "/" + name;
  h.Name = name;
  const size_t dot = name.find_last_of('.');
  h.Ext = dot == std::string::npos ? "" : name.substr(dot);
  h.Mtime = mtime;
  return h;
}

// Splits at CR LF only, so a lone CR or LF inside a quoted cell stays in its line. Each line must
// end in CR LF: whatever follows the last one is not returned but fails the check below. The
// search position moves two past each match, over both characters.
std::vector<std::string> lines(const std::string& body) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = body.find("\r\n", start)) != std::string::npos; start = p + 2) {
    out.push_back(body.substr(start, p - start));
  }
  EXPECT_EQ(start, body.size()) << "text after the last CR LF";
  return out;
}

TEST(CsvCell, QuotesOnlyWhatNeedsIt) {
  // A comma, a double quote, CR or LF brings on the quotes, and inner double quotes are doubled.
  // Semicolons, single quotes and Chinese text leave the cell bare.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"报告.docx", "报告.docx"},
      {"", ""},
      {"报价,最终版.xlsx", "\"报价,最终版.xlsx\""},
      {"say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
      {"a\rb", "\"a\rb\""},
      {"a\nb", "\"a\nb\""},
      {"'single' ;semi", "'single' ;semi"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::csvCell(c.in), c.out) << c.in;
}

TEST(CsvCell, FormulaLikeTextsAreNeutralised) {
  // Spreadsheets take a cell that starts with one of these four characters as a formula; the
  // apostrophe in front makes it text. Only the first character counts, so "a=b.txt" stays. The
  // double quotes in the first case are not doubled here, as that is left to csvCell.
  const struct {
    std::string in, out;
  } cases[] = {
      {"=HYPERLINK(\"x\").txt", "'=HYPERLINK(\"x\").txt"},
      {"+1.txt", "'+1.txt"},
      {"-rf.txt", "'-rf.txt"},
      {"@SUM.txt", "'@SUM.txt"},
      {"a=b.txt", "a=b.txt"},
      {".txt", ".txt"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::csvSafeText(c.in), c.out) << c.in;
}

TEST(CsvExport, LocalDateFormat) {
  std::tm tm{};
  // The year counts from 1900 and the month from 0, so 1 is February.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  // Leaves daylight saving to mktime. Both directions use the local zone, so the expected text
  // holds wherever the test runs.
  tm.tm_isdst = -1;
  EXPECT_EQ(app::csvTime(std::mktime(&tm)), "2024-02-03 09:05");
}

TEST(CsvExport, BytesOfTheFile) {
  // One trap per row: a comma in the name, an extension stored in another case than the name, GBK
  // bytes in both name and folder, and a name like a formula in the root folder.
  std::vector<store::Hit> hits = {hit("/d/项目", "报价,最终版.xlsx", 1706922300),
                                  hit("/d", "近似.DOCX", 1706922300),
                                  hit("/d/\xB1\xA8", "\xB1\xA8\xB8\xE6.txt", 1706922300),
                                  hit("/", "=1+1.csv", 1706922300)};
  // The Semantic flag must leave no trace in the exported row.
  hits[1].Semantic = true;
  hits[1].Ext = ".docx";  // as stored, whatever the name's case
  // Taken from csvTime instead of written out, because the text depends on the local time zone.
  const std::string t = app::csvTime(1706922300);
  const std::string csv = app::resultsCsv(hits);
  // Has to hold before the next step cuts three bytes: they are the byte order mark, not text.
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF名称,类型,修改日期,目录\r\n"));
  EXPECT_EQ(lines(csv.substr(3)),
            (std::vector<std::string>{"名称,类型,修改日期,目录",
                                      "\"报价,最终版.xlsx\",.xlsx," + t + ",/d/项目",
                                      "近似.DOCX,.docx," + t + ",/d",
                                      "报告.txt,.txt," + t + ",/d/报",
                                      "'=1+1.csv,.csv," + t + ",/"}));
}

TEST(CsvExport, FiveHundredHitsGiveFiveHundredAndOneLines) {
  std::vector<store::Hit> hits;
  for (int i = 0; i < 500; ++i) hits.push_back(hit("/d", "f" + std::to_string(i) + ".txt"));
  const std::string csv = app::resultsCsv(hits);
  const auto ls = lines(csv.substr(3));
  ASSERT_EQ(ls.size(), 501u);
  EXPECT_EQ(ls[500].substr(0, 9), "f499.txt,");
  for (const auto& l : ls) EXPECT_EQ(l.find('\n'), std::string::npos);
}

TEST(CsvExport, FileReplacesTheTargetOnlyWhenComplete) {
  testutil::TempDir dir;
  const std::vector<store::Hit> hits = {hit("/d", "a.txt")};
  // The target exists already, so the export has to replace it, not just create it.
  const std::string target = dir.write("out.csv", "earlier");
  ASSERT_TRUE(app::exportResultsFile(target, hits));
  EXPECT_EQ(platform::readWholeFile(target).value_or(""), app::resultsCsv(hits));

  // The temporary file beside it cannot be made: the target stays as it was.
  const std::string kept = dir.write("kept.csv", "earlier");
  // A folder under the temporary name makes opening a file there fail before the target is
  // touched.
  std::filesystem::create_directory(kept + ".tmp");
  auto st = app::exportResultsFile(kept, hits);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("kept.csv.tmp"), std::string::npos) << st.error().message;
  EXPECT_EQ(platform::readWholeFile(kept).value_or(""), "earlier");

  // Missing parent folders are an error; the export does not create them.
  EXPECT_FALSE(app::exportResultsFile(dir.file("no/such/folder/out.csv"), hits));
}

TEST(ReadablePath, Utf8KeptGbkDecoded) {
  EXPECT_EQ(app::readablePath("/d/报告.txt"), "/d/报告.txt");
  // These bytes are 报告 in GBK and are no valid UTF-8, which is how the two encodings are told
  // apart.
  EXPECT_EQ(app::readablePath("/d/\xB1\xA8\xB8\xE6.txt"), "/d/报告.txt");
  // Only the part that is not UTF-8 is read as GBK.
  EXPECT_EQ(app::readablePath("/用户/\xB1\xA8\xB8\xE6/合同.txt"), "/用户/报告/合同.txt");
}

TEST(TypeGroups, LabelsSummariesAndNames) {
  // Group numbers start at 1; 0 stands for all types and has no extension list.
  EXPECT_EQ(app::typeLabel(0), "全部文件类型");
  EXPECT_EQ(app::typeLabel(1), "电子表格  [.xlsx; .xls; .xlsm; .xlsb; .et; .ods; .fods]");
  EXPECT_EQ(app::typeLabel(3), "PDF/OFD 文档  [.pdf; .ofd]");
  EXPECT_EQ(app::typeLabel(7), "图片  [.jpg; .jpeg; .png; .tif; .tiff; .bmp]");
  EXPECT_EQ(app::typeLabel(8), "压缩包  [.zip; .7z; .rar; .tar; .tar.gz; .tgz; .tar.xz]");
  EXPECT_EQ(app::typeLabel(9), "邮件  [.eml; .mbox]");
  const struct {
    app::TypeSelection sel;
    std::string summary;
    int badge;
  } cases[] = {
      {{}, "全部文件类型", 0},
      {{3}, "PDF/OFD 文档", 3},
      {{4, 1}, "电子表格、幻灯片", 0},
      {{3, 2, 1}, "电子表格、Word 文档 等3类", 0},
      {{1, 2, 3, 4, 5, 6}, "电子表格、Word 文档 等6类", 0},
  };
  // A badge appears only for exactly one group. Two groups are both named, in order of number, so
  // {4, 1} starts with group 1; from three on the text names the first two and gives the count.
  // The names must also lead back to the same selection.
  for (const auto& c : cases) {
    EXPECT_EQ(app::typeSummaryText(c.sel), c.summary);
    EXPECT_EQ(app::typeBadgeGroup(c.sel), c.badge) << c.summary;
    EXPECT_EQ(app::typeSelectionFromNames(app::typeNamesFor(c.sel)), c.sel) << c.summary;
  }
  // Unknown names and the one for all types are passed over, so only 幻灯片 is left.
  EXPECT_EQ(app::typeSelectionFromNames({"幻灯片", "没有这类", "全部文件类型"}),
            app::TypeSelection{4});
  // The name the PDF group had before it took in OFD still selects it.
  EXPECT_EQ(app::typeSelectionFromNames({"PDF 文档"}), app::TypeSelection{3});
  // The extensions follow the group numbers, not the order written in the call: those of group 3
  // come before those of group 4.
  EXPECT_EQ(app::typeExtsFor({4, 3}),
            (std::vector<std::string>{".pdf", ".ofd", ".pptx", ".ppt", ".dps", ".odp", ".fodp"}));
  // No selection gives no extensions, although its summary reads as all types; an empty list
  // therefore means no filter, not no files.
  EXPECT_TRUE(app::typeExtsFor({}).empty());
}

}  // namespace
