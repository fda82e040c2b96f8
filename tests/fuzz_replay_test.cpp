// Replays every input a fuzz target once failed on (kept under
// fixtures/fuzz/<target>/) through that target's body, plus the seed
// fixtures, in the normal build. A regression ends the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "inputs.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Returns how many inputs ran. The body gives no verdict, so bad behaviour shows as a crash, and
// the count lets a caller notice that nothing ran.
int replay(const std::string& folder, void (*body)(std::string_view)) {
  int n = 0;
  // directory_iterator would throw on a missing folder; here that counts as no inputs.
  if (!fs::is_directory(folder)) return 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    // Scripts kept beside the fixtures are not inputs, and subfolders are not entered.
    if (!e.is_regular_file() || e.path().extension() == ".py") continue;
    auto data = platform::readWholeFile(e.path().string());
    EXPECT_TRUE(data) << e.path();
    // An unreadable file is recorded as a failure above, then skipped so the rest still run.
    if (!data) continue;
    SCOPED_TRACE(e.path().string());
    body(*data);
    ++n;
  }
  return n;
}

TEST(FuzzReplay, KeptInputs) {
  struct Target {
    const char* name;
    void (*body)(std::string_view);
  };
  // Each name is also the folder under fixtures/fuzz that holds the target's inputs.
  const Target targets[] = {
      {"fuzz_cfb", fuzz::compoundFile}, {"fuzz_biff", fuzz::workbook}, {"fuzz_xls", fuzz::xlsFallback},
      {"fuzz_zip", fuzz::zipPackages}, {"fuzz_pdf_layout", fuzz::pdfLayout}, {"fuzz_pdf", fuzz::pdfDocument}, {"fuzz_text", fuzz::textTools},
      {"fuzz_doc", fuzz::legacyWord}, {"fuzz_ppt", fuzz::legacyPresentation},
      {"fuzz_html", fuzz::htmlPage}, {"fuzz_archive", fuzz::archive}, {"fuzz_mail", fuzz::mail},
      {"fuzz_ofd", fuzz::ofdPackage}};
  // The count is ignored, since a target with no kept inputs is fine.
  for (const auto& t : targets) replay(testutil::fixture(std::string("fuzz/") + t.name), t.body);
}

TEST(FuzzReplay, Seeds) {
  // Requiring more than 0 makes a moved or emptied fixture folder fail instead of passing
  // unnoticed.
  EXPECT_GT(replay(testutil::fixture("xls"), fuzz::compoundFile), 0);
  EXPECT_GT(replay(testutil::fixture("xls"), fuzz::workbook), 0);
  EXPECT_GT(replay(testutil::fixture("xls"), fuzz::xlsFallback), 0);
  EXPECT_GT(replay(testutil::fixture("text"), fuzz::textTools), 0);
  EXPECT_GT(replay(testutil::fixture("text"), fuzz::htmlPage), 0);
  EXPECT_GT(replay(testutil::fixture("office"), fuzz::zipPackages), 0);
  EXPECT_GT(replay(testutil::fixture("text"), fuzz::pdfLayout), 0);
  EXPECT_GT(replay(testutil::fixture("pdf"), fuzz::pdfDocument), 0);
  EXPECT_GT(replay(testutil::fixture("legacy"), fuzz::legacyWord), 0);
  EXPECT_GT(replay(testutil::fixture("legacy"), fuzz::legacyPresentation), 0);
  EXPECT_GT(replay(testutil::fixture("archive"), fuzz::archive), 0);
  EXPECT_GT(replay(testutil::fixture("mail"), fuzz::mail), 0);
  EXPECT_GT(replay(testutil::fixture("ofd"), fuzz::ofdPackage), 0);
}

}  // namespace
