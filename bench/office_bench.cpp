// Office extraction benchmark: generates a ~10 MB workbook and a 300-page
// word-processing document, then measures each extraction in a child
// process of its own for processor time and peak memory. Figures are reported as
// ratios to baselines taken in the same run: time against inflating the
// same package parts, memory growth against their uncompressed XML size.
//
//   office_bench [DIR]     (DIR keeps the generated files for later runs;
//                           without it a temporary folder is used)
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "extract/readers.h"
#include "extract/sheets.h"
#include "extract/xlsx_workbook.h"
#include "extract/zip_archive.h"

namespace {

void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) std::exit(1);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) std::exit(1);
  }
  if (zip_close(z) != 0) std::exit(1);
}

const char* const kWords[] = {"合同", "价格", "北京", "上海", "报告", "季度", "收入", "成本",
                              "项目", "客户", "Alpha", "Beta", "研发", "部门", "计划", "预算"};

std::string phrase(std::mt19937& rng, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) s += kWords[rng() % 16];
  return s;
}

// Rows of a text, a date, an integer, a money amount and a percentage,
// with strings from a pool of 2,000 shared ones, until the package's
// sheet part holds about xmlBytes.
void makeWorkbook(const std::string& path, size_t xmlBytes) {
  std::mt19937 rng(42);
  std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int i = 0; i < 2000; ++i) sst += "<si><t>" + phrase(rng, 4) + std::to_string(i) + "</t></si>";
  sst += "</sst>";
  std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int r = 1; sheet.size() < xmlBytes; ++r) {
    const std::string n = std::to_string(r);
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(rng() % 2000) +
             "</v></c><c r=\"B" + n + "\" s=\"1\"><v>" + std::to_string(40000 + rng() % 9000) +
             "</v></c><c r=\"C" + n + "\"><v>" + std::to_string(rng() % 100000) + "</v></c><c r=\"D" + n +
             "\" s=\"2\"><v>" + std::to_string(rng() % 10000000 / 100.0) + "</v></c><c r=\"E" + n +
             "\" s=\"3\"><v>0." + std::to_string(rng() % 1000) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  writeZip(path, {{"xl/workbook.xml",
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                   "</Relationships>"},
                  {"xl/styles.xml",
                   "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"4\"/>"
                   "<xf numFmtId=\"10\"/></cellXfs></styleSheet>"},
                  {"xl/sharedStrings.xml", sst},
                  {"xl/worksheets/sheet1.xml", sheet}});
}

// 300 pages of 25 paragraphs, each of three formatted runs, as a word
// processor writes them.
void makeDocument(const std::string& path) {
  std::mt19937 rng(7);
  std::string doc =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (int page = 0; page < 300; ++page) {
    for (int p = 0; p < 25; ++p) {
      doc += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"120\"/></w:pPr>";
      for (int r = 0; r < 3; ++r) {
        doc += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"SimSun\"/><w:sz w:val=\"21\"/>"
               "</w:rPr><w:t xml:space=\"preserve\">" + phrase(rng, 6) + " </w:t></w:r>";
      }
      doc += "</w:p>";
    }
    doc += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  doc += "</w:body></w:document>";
  writeZip(path, {{"word/document.xml", doc}});
}

// Processor time of this process (user and system), in seconds: steadier
// than wall time on a shared machine.
double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long peakRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Resident set now, from /proc/self/statm.
long rssKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Inflates every entry once, streaming: the baseline for time.
void inflateAll(const std::string& path) {
  auto zip = extract::ZipArchive::open(path);
  std::vector<char> buf(1 << 16);
  for (size_t i = 0; i < zip->names().size(); ++i) {
    auto s = zip->stream(i);
    while (s->read(buf.data(), buf.size()).value_or(0) > 0) {
    }
  }
}

void everyRow(const std::string& path) {
  auto book = extract::XlsxWorkbook::open(path);
  auto rows = book->rows(book->sheetNames().at(0));
  size_t cells = 0;
  while (rows->next()) cells += rows->cells()->size();
  std::fprintf(stderr, "  every row: %zu rows, %zu cells\n", static_cast<size_t>(rows->rowNumber()), cells);
}

// One case in this process: prints seconds and peak growth in KB.
int runCase(const std::string& name, const std::string& path) {
  const long start = rssKb();
  const double t0 = cpuSeconds();
  if (name == "inflate") inflateAll(path);
  else if (name == "xlsxText") (void)extract::xlsxText(path);
  else if (name == "rows") everyRow(path);
  else if (name == "Sheets") (void)extract::Sheets(path);
  else if (name == "docxText") (void)extract::docxText(path);
  else return 2;
  const double secs = cpuSeconds() - t0;
  std::printf("%.6f %ld\n", secs, peakRssKb() - start);
  return 0;
}

struct Measure {
  double seconds = 0;  // processor time
  long growthKb = 0;  // peak resident set above the process's start
};

// Each case runs in a fresh process so that it has a peak of its own.
Measure measure(const std::string& self, const std::string& name, const std::string& path) {
  Measure m;
  const std::string cmd = "'" + self + "' --case " + name + " '" + path + "'";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf %ld", &m.seconds, &m.growthKb) != 2) std::fprintf(stderr, "%s failed\n", name.c_str());
    pclose(p);
  }
  return m;
}

size_t uncompressedBytes(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  size_t total = 0;
  for (zip_int64_t i = 0; z != nullptr && i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0) total += st.size;
  }
  if (z != nullptr) zip_discard(z);
  return total;
}

void report(const std::string& self, const char* label, const char* name, const std::string& path) {
  const Measure base = measure(self, "inflate", path);
  const Measure m = measure(self, name, path);
  const double xmlMb = static_cast<double>(uncompressedBytes(path)) / (1 << 20);
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  const double growthMb = static_cast<double>(m.growthKb) / 1024;
  std::printf("%-24s file %5.1f MB  xml %6.1f MB  cpu %7.3f s = %6.2f x inflate  "
              "peak growth %6.1f MB = %5.3f x xml\n",
              label, fileMb, xmlMb, m.seconds, m.seconds / base.seconds, growthMb, growthMb / xmlMb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--case") return runCase(argv[2], argv[3]);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string dir = argc > 1 ? argv[1] : "";
  if (dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "office-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return 1;
    dir = tmpl;
  }
  const std::string xlsx = dir + "/bench.xlsx";
  const std::string docx = dir + "/bench.docx";
  if (!std::filesystem::exists(xlsx)) makeWorkbook(xlsx, 58u << 20);
  if (!std::filesystem::exists(docx)) makeDocument(docx);

  report(self, "xlsxText (10 MB xlsx)", "xlsxText", xlsx);
  report(self, "every row (10 MB xlsx)", "rows", xlsx);
  report(self, "Sheets (10 MB xlsx)", "Sheets", xlsx);
  report(self, "docxText (300 pages)", "docxText", docx);
  if (argc < 2) std::filesystem::remove_all(dir);
  return 0;
}
