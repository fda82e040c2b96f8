// The recognition lane in the window: it runs after being started, waits
// while the index is busy, and the preference stops and starts it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <filesystem>

#include "../test_util.h"
#include "app/prefs/preferences.h"
#include "app/runs/recognition_lane.h"
#include "app/runs/store_handle.h"
#include "app_test_util.h"

namespace {

using apptest::q;
using apptest::waitFor;

// Three pictures are indexed before each test, and lane() builds a lane whose two hooks read busy
// and release, so a test steers the recognition by setting those flags.
class RecognitionLaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.png", "b.png", "c.png"}) tree.write(name, "picture");
    auto s = store::Store::Open(dir.file("index.db"));
    ASSERT_TRUE(s) << s.error().message;
    stores = std::make_unique<app::StoreHandle>(std::shared_ptr<store::Store>(std::move(*s)));
    auto out = stores->get()->IndexRoots({.Roots = {tree.path()}});
    ASSERT_FALSE(out.error);
  }
  std::unique_ptr<app::RecognitionLane> lane() {
    app::RecognitionLane::Hooks hooks;
    hooks.busy = [this] { return busy.load(); };
    hooks.recognise = [this](const std::string&, const extract::OcrGate& gate) -> common::Result<extract::Recognised> {
      // Each file waits at the gate until released, as a page would.
      while (!release.load()) {
        // The gate is asked on each 10 ms turn, so a lane can be stopped while release is still
        // false; without this the hook would loop on.
        if (gate()) return common::fail("stopped");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Asked once more after the release, so a stop that came in the meantime is not counted in
      // calls.
      if (gate()) return common::fail("stopped");
      ++calls;
      return extract::Recognised{.text = "扫描文字", .scanned = 1, .recognised = 1};
    };
    return std::make_unique<app::RecognitionLane>(*stores, prefs, hooks);
  }
  // A failed query gives -1, which matches neither the 0 nor the 3 the tests expect.
  int64_t pending() { return stores->get()->PendingRecognition().value_or(-1); }

  // The order matters: prefs is built from settings and a path in dir, so both come first.
  testutil::TempDir dir, tree;
  app::Settings settings;
  app::Preferences prefs{settings, dir.file("settings.json")};
  std::unique_ptr<app::StoreHandle> stores;
  std::atomic<bool> busy{false}, release{true};
  std::atomic<int> calls{0};
};

TEST_F(RecognitionLaneTest, RecognisesWhatWaitsAndSaysSo) {
  auto l = lane();
  QSignalSpy said(l.get(), &app::RecognitionLane::status);
  // The spies are connected before start(), so that no signal is missed.
  QSignalSpy finished(l.get(), &app::RecognitionLane::finished);
  l->start();
  EXPECT_TRUE(l->running());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(l->running());
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(said.last().at(0).toString(), q("扫描件识别完成：3 个文件，识别 3 页"));
}

TEST_F(RecognitionLaneTest, WaitsWhileTheIndexIsBusy) {
  busy = true;
  auto l = lane();
  QSignalSpy finished(l.get(), &app::RecognitionLane::finished);
  l->start();
  EXPECT_FALSE(finished.wait(800));
  EXPECT_EQ(calls.load(), 0);
  busy = false;
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(calls.load(), 3);
}

// Off stops the lane and keeps what was recognised; off, it does not
// start; on again, it goes on with the rest.
TEST_F(RecognitionLaneTest, ThePreferenceStopsAndStartsIt) {
  auto l = lane();
  // Holds the recognition at the gate, so the lane is surely still running when it is switched
  // off.
  release = false;
  l->start();
  ASSERT_TRUE(l->running());
  l->setEnabled(false);
  EXPECT_FALSE(l->running());
  EXPECT_FALSE(settings.RecogniseText);
  EXPECT_FALSE(app::loadSettings(prefs.path()).RecogniseText);
  // Nothing had passed the gate, so all three files still wait.
  EXPECT_EQ(pending(), 3);

  release = true;
  // The gate is open now, so only the preference can keep the lane from running.
  l->start();
  EXPECT_FALSE(l->running());

  QSignalSpy finished(l.get(), &app::RecognitionLane::finished);
  l->setEnabled(true);
  EXPECT_TRUE(l->running());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(pending(), 0);
}

}  // namespace
