#include <gtest/gtest.h>
#include <string>

#include "test_util.h"

using testutil::fixture;
using testutil::TempDir;

namespace {

testutil::CommandResult runCli(const std::string& args, const std::string& env = "") {
  return testutil::runCommand(env + " " + FSEARCH_CLI + " " + args);
}

TEST(Cli, ExtractPrintsTextOrError) {
  auto ok = runCli("extract '" + fixture("text/gbk.txt") + "'");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "合同编号 A-1024：价格 300 元\n第二行 Hello\n");

  auto missing = runCli("extract /nonexistent/x.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "fsearch-cli: open /nonexistent/x.txt: No such file or directory\n");
}

TEST(Cli, ExtractLayoutPrintsThePdfLayoutText) {
  auto ok = runCli("extract --layout '" + fixture("pdf/three-pages.pdf") + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out,
            "First page: walnut lantern.\n\nSecond page: copper kettle.\n\nThird page: silver compass.\n\n");

  auto image = runCli("extract --layout '" + fixture("pdf/image-only.pdf") + "'");
  EXPECT_EQ(image.status, 1);
  EXPECT_EQ(image.err, "fsearch-cli: no spaced text\n");
}

TEST(Cli, UsageErrorsAndHelp) {
  EXPECT_EQ(runCli("").status, 2);
  EXPECT_EQ(runCli("extract").status, 2);
  EXPECT_EQ(runCli("extract --bogus x").status, 2);
  EXPECT_EQ(runCli("frobnicate").status, 2);
  auto help = runCli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("extract"), std::string::npos);
}

TEST(Cli, CountUsesDataFolderOrDb) {
  TempDir data;
  auto r = runCli("count", "TARNWICK_DATA_DIR='" + data.path() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n");
  EXPECT_TRUE(std::filesystem::exists(data.file("index.db")));

  auto bad = runCli("count --db /nonexistent/dir/index.db");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("fsearch-cli: init: unable to open database file", 0), 0u) << bad.err;
}

}  // namespace
