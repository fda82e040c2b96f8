// Hostile zip packages: parts that inflate to hundreds of megabytes and
// presentations of thousands of large slides, each extracted by the
// command-line binaries given, in a child process of its own, runs of the
// binaries alternated. Prints each binary's peak resident set and wall time
// per case and the ratios of the first binary's figures to the second's.
// Children are held to a 4 GiB address space, so that a binary that reads
// without bound fails instead of taking the machine.
//
//   zip_bounds_bench DIR NEW_CLI [OLD_CLI] [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "zip_builder.h"

namespace {

using testutil::RepeatedEntry;

// Appends whole units until the size is reached, so characters and tags are never cut and the
// result may exceed bytes by less than one unit. The unit must not be empty, or the loop would not
// end.
[[gnu::noipa]] std::string ofRepeats(const std::string& unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

const std::string kWords = "合同价格 北京上海 quarterly 报告 收入成本 ";

struct Case {
  std::string file, what;
};

// Each package, written when missing.
std::vector<Case> makeCases(const std::string& dir) {
  const std::string mib = ofRepeats(kWords, 1u << 20);
  // Each paragraph is 143 repeats of the 56-byte word list plus 33 bytes of tags, 8,041 bytes; 131
  // of them make a body of 1,053,371 bytes. Holding only complete paragraphs, the body can be
  // repeated inside a part and stay well-formed.
  const std::string wordPara = ofRepeats("<w:p><w:r><w:t>" + ofRepeats(kWords, 8000) + "</w:t></w:r></w:p>", 1u << 20);
  const std::string docHead = "<w:document xmlns:w=\"urn:w\"><w:body>", docTail = "</w:body></w:document>";
  const std::string odfPara = ofRepeats("<text:p>" + ofRepeats(kWords, 8000) + "</text:p>", 1u << 20);
  const std::string odfHead =
      "<office:document-content xmlns:office=\"urn:o\" xmlns:text=\"urn:t\"><office:body><office:text>";
  const std::string odfTail = "</office:text></office:body></office:document-content>";
  const std::string emptyParas = ofRepeats("<a:p><a:r><a:rPr lang=\"zh-CN\"/></a:r></a:p>", 1u << 20);
  const std::string shared = ofRepeats("<si><t>短文本</t></si>", 1u << 20);
  std::vector<Case> cases;
  auto add = [&](const std::string& name, const std::string& what, const std::vector<RepeatedEntry>& entries) {
    const std::string path = dir + "/" + name;
    // A package already there is reused by name alone, so after changing a case's contents delete
    // its old file or the earlier one is measured.
    if (!std::filesystem::exists(path)) testutil::writeRepeatedZip(path, entries);
    cases.push_back({path, what});
  };
  auto slides = [&](size_t n, const std::string& body) {
    std::vector<RepeatedEntry> e;
    for (size_t i = 0; i < n; ++i) {
      e.push_back({"ppt/slides/slide" + std::to_string(i + 1) + ".xml", "<p:sld><a:p><a:r><a:t>", body, 1,
                   "</a:t></a:r></a:p></p:sld>"});
    }
    return e;
  };
  add("slides500.pptx", "500 slides of 1 MiB text", slides(500, mib));
  add("slides20000.pptx", "20,000 slides of 1 MiB text", slides(20000, mib));
  // The runs carry properties but no text element, so every slide must be inflated and parsed
  // while yielding no text.
  add("blank4000.pptx", "4,000 slides of 1 MiB markup, no text", [&] {
    std::vector<RepeatedEntry> e;
    for (size_t i = 0; i < 4000; ++i) {
      e.push_back({"ppt/slides/slide" + std::to_string(i + 1) + ".xml", "<p:sld>", emptyParas, 1, "</p:sld>"});
    }
    return e;
  }());
  add("doc256.docx", "document.xml of 256 MiB", {{"word/document.xml", docHead, wordPara, 256, docTail}});
  add("doc1g.docx", "document.xml of 1 GiB", {{"word/document.xml", docHead, wordPara, 1023, docTail}});
  // Only "kept" stands outside the deletion; the 1,023 repeated bodies all lie within one w:del
  // element.
  add("deleted1g.docx", "document.xml of 1 GiB deleted text",
      {{"word/document.xml", docHead + "<w:p><w:r><w:t>kept</w:t></w:r></w:p><w:del><w:t>", mib, 1023,
        "</w:t></w:del>" + docTail}});
  add("doc256.odt", "content.xml of 256 MiB", {{"content.xml", odfHead, odfPara, 256, odfTail}});
  add("doc1g.odt", "content.xml of 1 GiB", {{"content.xml", odfHead, odfPara, 1023, odfTail}});
  add("book256.epub", "a chapter of 256 MiB",
      {{"OEBPS/c1.xhtml", "<html><body><p>", mib, 256, "</p></body></html>"}});
  // The sheet's single cell refers to shared string 0, so one short string is needed from a table
  // of 256 MiB. Parts with a repeat count of 0 consist of their head and tail alone.
  add("shared256.xlsx", "shared strings of 256 MiB",
      {{"xl/workbook.xml",
        "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>", "",
        0, ""},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>",
        "", 0, ""},
       {"xl/sharedStrings.xml", "<sst>", shared, 256, "</sst>"},
       {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
        "", 0, "</sheetData></worksheet>"}});
  return cases;
}

struct Run {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// One extraction in a child held to 4 GiB of address space.
Run extractOnce(const std::string& cli, const std::string& file) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Set between fork and exec: the limit survives the exec and binds the extractor, while the
    // benchmark itself stays unlimited.
    rlimit rl{4ul << 30, 4ul << 30};
    setrlimit(RLIMIT_AS, &rl);
    // Discards the extracted text and messages, which would otherwise mix with the table on
    // stdout.
    if (FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execl(cli.c_str(), cli.c_str(), "extract", file.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the parent's exit handlers and stdio buffers
    // copied by fork, and the nonzero code makes the run count as not ok.
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest peak among
  // all children so far.
  wait4(pid, &status, 0, &ru);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakKb = ru.ru_maxrss;
  // Death by a signal or a nonzero exit clears ok, yet the run's time and peak still enter the
  // medians.
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Sorts its own copy and takes the upper middle value for an even count: index 2 of 4. The vector
// must not be empty, which main ensures with at least one run.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zip_bounds_bench DIR NEW_CLI [OLD_CLI] [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  std::vector<std::string> clis{argv[2]};
  if (argc > 3) clis.emplace_back(argv[3]);
  // RUNS is read only after an OLD_CLI; zero, negative or non-numeric values become 1.
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const auto cases = makeCases(dir);

  std::printf("%-22s %-38s %7s", "file", "case", "file MB");
  for (size_t b = 0; b < clis.size(); ++b) std::printf("   bin%zu peak MB   s  ok", b + 1);
  if (clis.size() == 2) std::printf("   peak 1/2  time 1/2");
  std::printf("\n");
  for (const auto& c : cases) {
    std::vector<std::vector<double>> secs(clis.size()), peaks(clis.size());
    std::vector<int> oks(clis.size(), 0);
    for (int r = 0; r < runs; ++r) {
      // Binaries alternate within each round, so a slow drift of the machine touches both alike.
      for (size_t b = 0; b < clis.size(); ++b) {
        const Run run = extractOnce(clis[b], c.file);
        secs[b].push_back(run.seconds);
        peaks[b].push_back(static_cast<double>(run.peakKb) / 1024);
        oks[b] += run.ok ? 1 : 0;
      }
    }
    std::printf("%-22s %-38s %7.1f", std::filesystem::path(c.file).filename().c_str(), c.what.c_str(),
                static_cast<double>(std::filesystem::file_size(c.file)) / (1 << 20));
    for (size_t b = 0; b < clis.size(); ++b) {
      std::printf("   %12.1f %6.2f %d/%d", median(peaks[b]), median(secs[b]), oks[b], runs);
    }
    // Below 1 the first binary used less: peaks of 50 and 200 MB print 0.250.
    if (clis.size() == 2) {
      std::printf("   %9.3f %9.3f", median(peaks[0]) / median(peaks[1]), median(secs[0]) / median(secs[1]));
    }
    std::printf("\n");
    // Shows each finished row at once even when stdout is a pipe or file.
    std::fflush(stdout);
  }
  return 0;
}
