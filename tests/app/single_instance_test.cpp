// One program per data folder: a second start hands over to the first,
// a socket left by a crash does not stop the next first start, and the
// real program exits at once when started a second time.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "../test_util.h"
#include "app/instance/single_instance.h"

namespace {

// What a crashed program leaves: a socket file nobody listens on.
void leaveStaleSocket(const QString& name) {
  const std::string path = (QDir::tempPath() + QLatin1Char('/') + name).toStdString();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::copy(path.begin(), path.end(), addr.sun_path);
  ::unlink(path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// A start on another thread: its socket must wait while this thread's
// event loop serves the first program.
bool handedOverFrom(const std::string& dataDir, bool background, QSignalSpy& shows, int expectShows) {
  std::atomic<int> result{-1};
  std::thread second([&] {
    auto c = app::SingleInstance::claim(dataDir, background, 5000);
    result = c.handedOver && !c.instance ? 1 : 0;
  });
  while (result < 0) QTest::qWait(20);
  second.join();
  EXPECT_EQ(shows.count(), expectShows);
  return result == 1;
}

TEST(SingleInstance, ASecondStartHandsOverAndASocketLeftByACrashIsReplaced) {
  testutil::TempDir dir;
  leaveStaleSocket(app::SingleInstance::serverName(dir.path()));

  auto first = app::SingleInstance::claim(dir.path(), false);
  ASSERT_TRUE(first.instance);
  EXPECT_FALSE(first.handedOver);
  QSignalSpy shows(first.instance.get(), &app::SingleInstance::showRequested);
  EXPECT_TRUE(handedOverFrom(dir.path(), false, shows, 1));
  EXPECT_TRUE(handedOverFrom(dir.path(), true, shows, 1)) << "a background start shows nothing";
  // Another path to the same folder reaches the same program.
  EXPECT_EQ(app::SingleInstance::serverName(dir.path() + "/."), app::SingleInstance::serverName(dir.path()));

  first.instance.reset();
  auto next = app::SingleInstance::claim(dir.path(), false);
  EXPECT_TRUE(next.instance) << "the first program's end frees the folder";
}

TEST(SingleInstance, TheProgramStartedTwiceEndsTheSecondStart) {
  testutil::TempDir dir;
  const std::string env = "HOME='" + dir.path() + "' TARNWICK_DATA_DIR='" + dir.file("data") +
                          "' QT_QPA_PLATFORM=offscreen ";
  std::atomic<int> firstStatus{-1};
  std::thread first([&] {
    firstStatus = testutil::runCommand(env + "timeout -s TERM 8 '" FSEARCH_APP "' /background").status;
  });
  // The first holds the folder once its lock file is there.
  for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("data/instance.lock")); ++i) QTest::qWait(20);
  QTest::qWait(500);
  auto second = testutil::runCommand(env + "timeout -s TERM 6 '" FSEARCH_APP "'");
  EXPECT_EQ(second.status, 0) << "the second start hands over and ends: " << second.err;
  EXPECT_EQ(firstStatus.load(), -1) << "the first still runs";
  first.join();
  EXPECT_EQ(firstStatus.load(), 124);
}

}  // namespace
