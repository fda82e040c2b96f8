// Recognition of scanned pages and images: the engine on fixtures made by
// drawing a known letter into pictures, the bounds of its child
// processes, and the lane that writes recognised text into the index.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "extract/ocr.h"
#include "extract/text.h"
#include "store/indexing/recognition.h"
#include "store/store.h"
#include "store_fixture.h"
#include "test_util.h"

using testutil::fixture;
namespace fs = std::filesystem;

// Pages are drawn by poppler, whose fontconfig caches live until the
// process ends; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#if defined(__SANITIZE_ADDRESS__)
// A child forked while another thread held ASan's quarantine lock would
// spin on it for ever; without the quarantine, a free takes no such lock.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }
#endif

namespace {

// Words of the letter that a search must find once it is recognised:
// four-character Chinese sequences and English words.
const char* const kLetterWords[] = {"房屋租赁", "租赁合同", "海淀区的", "租金人民币", "合同期满后押金",
                                    "tenant", "monthly", "Beijing", "witnessed", "notary"};

void expectLetter(const std::string& text, const std::string& what) {
  for (const char* w : kLetterWords) EXPECT_NE(text.find(w), std::string::npos) << w << " in " << what << ":\n" << text;
}

TEST(Recognition, ImagesAndScannedPdfPagesGiveTheirText) {
  struct Case {
    const char* file;
    int scanned;
  } cases[] = {{"ocr/scan-letter.png", 1}, {"ocr/scan-letter.pdf", 1}};
  for (const auto& c : cases) {
    auto r = extract::recogniseFile(fixture(c.file));
    ASSERT_TRUE(r) << c.file << ": " << r.error().message;
    EXPECT_EQ(r->scanned, c.scanned) << c.file;
    EXPECT_EQ(r->recognised, 1) << c.file;
    EXPECT_TRUE(r->skipped.empty()) << c.file;
    expectLetter(r->text, c.file);
  }
}

// Only the page without text is recognised; the text page comes as the
// reader lays it out, first.
TEST(Recognition, MixedPdfRecognisesOnlyItsScannedPage) {
  auto r = extract::recogniseFile(fixture("ocr/mixed.pdf"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->scanned, 1);
  EXPECT_EQ(r->recognised, 1);
  EXPECT_EQ(r->text.rfind("Covering note: the lease below was scanned at the lettings office.\n", 0), 0u) << r->text;
  expectLetter(r->text, "mixed.pdf");
  // The index's ordinary reading has the text page only.
  auto plain = extract::Text(fixture("ocr/mixed.pdf"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->find("租赁"), std::string::npos);
}

TEST(Recognition, PdfWithTextEverywhereIsLeftAlone) {
  auto r = extract::recogniseFile(fixture("pdf/three-pages.pdf"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->scanned, 0);
  EXPECT_EQ(r->recognised, 0);
}

// A page whose child runs out of memory or time is skipped and said; the
// file's other pages and the caller go on.
TEST(Recognition, PagesOverTheirBoundsAreSkipped) {
  extract::OcrLimits tight;
  tight.memoryBudget = int64_t{4} << 20;  // far below what the engine takes
  auto r = extract::recogniseFile(fixture("ocr/mixed.pdf"), {}, tight);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->recognised, 0);
  ASSERT_EQ(r->skipped.size(), 1u);
  EXPECT_EQ(r->skipped[0].rfind("page 2: ", 0), 0u) << r->skipped[0];
  EXPECT_EQ(r->text.rfind("Covering note", 0), 0u);

  extract::OcrLimits none;
  none.maxPages = 0;
  auto capped = extract::recogniseFile(fixture("ocr/scan-letter.png"), {}, none);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->recognised, 0);
  ASSERT_EQ(capped->skipped.size(), 1u);
  EXPECT_EQ(capped->skipped[0], "pages 1 to 1: over 0 pages");
}

TEST(Recognition, BrokenFilesFailAlone) {
  testutil::TempDir dir;
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {{dir.write("fake.png", "not a picture at all"), "image: "},
               {dir.write("cut.pdf", "%PDF-1.4\n1 0 obj"), "pdf: "},
               {dir.write("note.txt", "text"), "ocr: not a kind"}};
  for (const auto& c : cases) {
    auto r = extract::recogniseFile(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message.rfind(c.error, 0), 0u) << r.error().message;
  }
  // A gate that says stop ends the file before its first page.
  auto stopped = extract::recogniseFile(fixture("ocr/scan-letter.png"), [] { return true; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, "stopped");
}

TEST(Recognition, TidyingDropsTheEnginesSpacesBetweenChineseCharacters) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"房 屋 租 赁 合 同", "房屋租赁合同"},
      {"租金 4500 元", "租金 4500 元"},
      {"the  tenant\tpays ", "the tenant pays"},
      {"第一行 \n\n\n 第 二 行\n", "第一行\n第二行"},
      {"合同，  期满", "合同，期满"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::tidyRecognised(c.in), c.want) << c.in;
}

// ---- the lane ----

class LaneTest : public testutil::StoreFixture {
 protected:
  void index() {
    auto out = st_->IndexRoots({.Roots = {tree_.path()}, .Settings = settings_});
    ASSERT_FALSE(out.error) << out.error->message;
  }
  int64_t pending() { return st_->PendingRecognition().value_or(-1); }
  std::vector<std::string> hitsOf(const std::string& q) {
    std::vector<std::string> out;
    auto hits = st_->Search(q, {});
    if (hits) {
      for (const auto& h : *hits) out.push_back(fs::path(h.Path).filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Images are found by name at once and by their words once recognised;
// a second turn finds nothing left; a changed file waits again.
TEST_F(LaneTest, RecognisedTextBecomesSearchableOnce) {
  fs::copy_file(fixture("ocr/scan-letter.png"), tree_.file("合同扫描.png"));
  fs::copy_file(fixture("ocr/mixed.pdf"), tree_.file("mixed.pdf"));
  fs::copy_file(fixture("pdf/three-pages.pdf"), tree_.file("three-pages.pdf"));
  tree_.write("notes.txt", "nothing to recognise here");
  index();
  EXPECT_EQ(hitsOf("合同扫描"), std::vector<std::string>{"合同扫描.png"});
  EXPECT_TRUE(hitsOf("合同期满后押金").empty());
  EXPECT_EQ(pending(), 3);

  auto t = st_->Recognise({});
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_TRUE(t->complete);
  EXPECT_EQ(t->files, 3);
  EXPECT_EQ(t->pages, 2);
  EXPECT_EQ(t->failed, 0);
  EXPECT_EQ(hitsOf("合同期满后押金"), (std::vector<std::string>{"mixed.pdf", "合同扫描.png"}));
  EXPECT_EQ(hitsOf("lettings office"), std::vector<std::string>{"mixed.pdf"});
  EXPECT_EQ(pending(), 0);

  // The next run leaves the recognised text alone; nothing waits.
  index();
  EXPECT_EQ(hitsOf("合同期满后押金").size(), 2u);
  EXPECT_EQ(pending(), 0);

  // A changed file is read anew by a run, then recognised again.
  const auto when = fs::last_write_time(tree_.file("mixed.pdf"));
  fs::last_write_time(tree_.file("mixed.pdf"), when + std::chrono::seconds(5));
  index();
  EXPECT_EQ(hitsOf("合同期满后押金"), std::vector<std::string>{"合同扫描.png"});
  EXPECT_EQ(pending(), 1);

  auto holds = [&](const std::string& name) {
    auto hits = st_->Search(name, {.Scope = store::SearchScope::Name});
    return hits && hits->size() == 1 && st_->HoldsRecognisedText((*hits)[0].ID).value_or(false);
  };
  EXPECT_TRUE(holds("合同扫描"));
  EXPECT_FALSE(holds("three-pages"));
}

// A stop between files keeps what was done; the next turn goes on with
// the rest. A file the recogniser fails on is logged and not tried again
// until it changes; the others are recognised.
TEST_F(LaneTest, StopsResumeAndFailuresStayAlone) {
  for (const char* name : {"a.png", "b.png", "c.png"}) tree_.write(name, "picture");
  index();
  std::atomic<bool> stop{false};
  std::vector<std::string> seen;
  store::RecognitionHooks hooks;
  hooks.stop = &stop;
  hooks.recognise = [&](const std::string& path, const extract::OcrGate&) -> common::Result<extract::Recognised> {
    seen.push_back(fs::path(path).filename().string());
    if (seen.back() == "b.png") return common::fail("image: cannot decode page 1");
    return extract::Recognised{.text = "识别文字" + seen.back(), .scanned = 1, .recognised = 1};
  };
  hooks.progress = [&](int64_t done, int64_t, const std::string&) {
    if (done == 1) stop = true;
  };
  auto first = st_->Recognise(hooks);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->complete);
  EXPECT_EQ(first->files, 1);
  EXPECT_EQ(pending(), 2);

  stop = false;
  hooks.progress = {};
  auto rest = st_->Recognise(hooks);
  ASSERT_TRUE(rest);
  EXPECT_TRUE(rest->complete);
  EXPECT_EQ(first->failed + rest->failed, 1);
  // Rows are indexed in the order the run's workers finish them.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(hitsOf("识别文字"), (std::vector<std::string>{"a.png", "c.png"}));
  const auto log = logLines();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.starts_with("图像识别失败：") && l.find("b.png") != std::string::npos; }),
            log.end());

  // Without the engine nothing is settled: the files wait for it.
  for (const char* name : {"d.png"}) tree_.write(name, "picture");
  index();
  hooks.recognise = [](const std::string&, const extract::OcrGate&) -> common::Result<extract::Recognised> {
    return common::fail("ocr engine: cannot load the language data chi_sim+eng");
  };
  auto missing = st_->Recognise(hooks);
  ASSERT_FALSE(missing);
  EXPECT_EQ(pending(), 1);
}

}  // namespace
