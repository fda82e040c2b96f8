#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "common/utf8.h"
#include "extract/formats.h"
#include "extract/reader_notes.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "test_util.h"
#include "zip_builder.h"

using testutil::ArchiveKind;
using testutil::Members;
using testutil::TempDir;

namespace {

// The notes of the readers run while it lives.
class Notes {
 public:
  Notes() : scope_([this](std::string_view n) { seen.emplace_back(n); }) {}
  bool any(std::string_view part) const {
    for (const auto& n : seen) {
      if (n.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> seen;

 private:
  extract::NoteScope scope_;
};

std::string docxBytes(const TempDir& dir, const std::string& paragraph) {
  const std::string path = dir.file("make.docx");
  testutil::writeZip(path, {{"word/document.xml",
                             "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>" + paragraph +
                                 "</w:t></w:r></w:p></w:body></w:document>"}});
  return testutil::readFile(path);
}

// A zip through libzip, names stored as given: bytes that are not UTF-8
// go in without the UTF-8 flag, as Windows tools store GBK names.
// Members whose password is not empty are encrypted with it.
struct RawMember {
  std::string name, data, password;
};
void writeRawZip(const std::string& path, const std::vector<RawMember>& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& m : members) {
    zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    const zip_int64_t i = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_GUESS);
    ASSERT_GE(i, 0);
    if (!m.password.empty()) {
      ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE, m.password.c_str()), 0);
    }
  }
  ASSERT_EQ(zip_close(z), 0);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FormatExt, TwoPartExtensionsOnlyWhereTheTableHasThem) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/d/a.tar.gz", ".tar.gz"}, {"/d/A.TAR.XZ", ".tar.xz"}, {"/d/a.tgz", ".tgz"},
      {"/d/a.gz", ".gz"},         {"/d/x.tar/a.gz", ".gz"},   {"/d/notes.old.txt", ".txt"},
      {"/d/a.tar", ".tar"},       {"/d/README", ""},          {"C:\\d.tar\\x.gz", ".gz"},
      {"b.tar.gz", ".tar.gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract::formatExt(c.path), c.ext) << c.path;
  EXPECT_TRUE(extract::isSupportedExt(extract::formatExt("/d/a.tar.gz")));
  EXPECT_FALSE(extract::isSupportedExt(extract::formatExt("/d/a.gz")));
}

TEST(ArchiveText, EveryKindGivesItsMembersAfterTheirPaths) {
  TempDir dir;
  const Members members{
      {"docs/说明.txt", "甲乙丙 alpha plain text"},
      {"docs/report.docx", docxBytes(dir, "报告正文 bravo")},
      {"images/photo.jpg", "NOT-A-PHOTO charlie"},
      {"page.html", "<html><body><p>delta</p><script>var hidden=1;</script></body></html>"},
  };
  struct Case {
    ArchiveKind kind;
    const char* name;
  } cases[] = {{ArchiveKind::Zip, "a.zip"},   {ArchiveKind::SevenZip, "a.7z"}, {ArchiveKind::Tar, "a.tar"},
               {ArchiveKind::TarGz, "a.tar.gz"}, {ArchiveKind::TarGz, "a.tgz"}, {ArchiveKind::TarXz, "a.TAR.XZ"}};
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    testutil::writeArchive(path, c.kind, members);
    auto t = extract::Text(path);
    ASSERT_TRUE(t) << c.name << ": " << t.error().message;
    EXPECT_TRUE(has(*t, "docs/说明.txt\n甲乙丙 alpha plain text\n")) << c.name << ": " << *t;
    EXPECT_TRUE(has(*t, "docs/report.docx\n报告正文 bravo\n")) << c.name;
    EXPECT_TRUE(has(*t, "page.html\ndelta\n")) << c.name;
    // A picture is named only: its text comes from recognition, which reads files, not members.
    EXPECT_TRUE(has(*t, "images/photo.jpg\n")) << c.name;
    EXPECT_FALSE(has(*t, "charlie") || has(*t, "hidden")) << c.name;
  }
}

// Archives made by real tools: a zip with GBK names and no UTF-8 flag,
// tar.gz and tar.xz, a 7z from 7-Zip, and a RAR with stored members and
// GBK names (written by the fixture script: no RAR writer is free).
TEST(ArchiveText, FixturesMadeByArchivers) {
  for (const char* name : {"gbk-names.zip", "docs.tar.gz", "docs.tar.xz", "docs.7z", "docs.rar"}) {
    auto t = extract::Text(testutil::fixture(std::string("archive/") + name));
    ASSERT_TRUE(t) << name << ": " << t.error().message;
    EXPECT_TRUE(has(*t, "合同/采购合同.txt\n采购合同 甲方 乙方 archive-zulu\n")) << name << ":\n" << *t;
    EXPECT_TRUE(has(*t, "notes.md\n# Notes\narchive-yankee notes\n")) << name;
    EXPECT_TRUE(has(*t, "page.html\n网页 archive-xray\n")) << name;
  }
}

TEST(ArchiveText, MemberNamesInGbkOrUtf8) {
  TempDir dir;
  const std::string path = dir.file("names.zip");
  // 合同 and 报价单 in GBK, no UTF-8 flag; one name in UTF-8.
  writeRawZip(path, {{"\xBA\xCF\xCD\xAC.txt", "contract words", ""},
                     {"\xB1\xA8\xBC\xDB\xB5\xA5/q.txt", "quote words", ""},
                     {"发票.txt", "invoice words", ""}});
  auto t = extract::Text(path);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_TRUE(has(*t, "合同.txt\ncontract words\n")) << *t;
  EXPECT_TRUE(has(*t, "报价单/q.txt\nquote words\n")) << *t;
  EXPECT_TRUE(has(*t, "发票.txt\ninvoice words\n")) << *t;
  EXPECT_TRUE(common::validUtf8(*t));
}

TEST(ArchiveText, ArchivesInsideAreReadOneLevelDeep) {
  TempDir dir;
  const std::string deepest = dir.file("deepest.zip");
  testutil::writeArchive(deepest, ArchiveKind::Zip, {{"deep.txt", "too deep echo"}});
  const std::string inner = dir.file("inner.tar.gz");
  testutil::writeArchive(inner, ArchiveKind::TarGz,
                         {{"x.txt", "inner foxtrot"}, {"deepest.zip", testutil::readFile(deepest)}});
  const std::string outer = dir.file("outer.7z");
  testutil::writeArchive(outer, ArchiveKind::SevenZip,
                         {{"top.txt", "outer golf"}, {"sub/inner.tar.gz", testutil::readFile(inner)}});
  Notes notes;
  auto t = extract::Text(outer);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_TRUE(has(*t, "top.txt\nouter golf\n"));
  EXPECT_TRUE(has(*t, "sub/inner.tar.gz/x.txt\ninner foxtrot\n")) << *t;
  EXPECT_FALSE(has(*t, "too deep echo"));
  EXPECT_TRUE(notes.any("deepest.zip nested too deep"));
}

TEST(ArchiveText, BoundsOnMembersSizesAndTheWhole) {
  TempDir dir;
  {  // Members past the thousandth are not read.
    Members many;
    for (int i = 0; i < 1005; ++i) many.emplace_back("m" + std::to_string(i) + ".txt", "w" + std::to_string(i) + "x");
    const std::string path = dir.file("many.tar");
    testutil::writeArchive(path, ArchiveKind::Tar, many);
    Notes notes;
    auto t = extract::Text(path);
    ASSERT_TRUE(t);
    EXPECT_TRUE(has(*t, "\nw999x\n"));
    EXPECT_FALSE(has(*t, "w1000x"));
    EXPECT_TRUE(notes.any("more than 1000 members"));
  }
  {  // A member that inflates past the member bound is passed over; the next one is read.
    static const std::string body(1 << 20, 'a');
    const std::string path = dir.file("bomb.zip");
    testutil::writeRepeatedZip(path, {{"big.txt", "", body, 80, ""}, {"after.txt", "hotel words", "", 0, ""}});
    Notes notes;
    auto t = extract::Text(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "after.txt\nhotel words\n");
    EXPECT_TRUE(notes.any("big.txt larger than 64 MiB"));
  }
  {  // The whole stops at 256 MiB inflated. The members give no text (they
     // are no workbooks), so the text cap does not stop the read first.
    static const std::string body(1 << 20, 'b');
    std::vector<testutil::RepeatedEntry> entries;
    for (int i = 0; i < 5; ++i) entries.push_back({"part" + std::to_string(i) + ".xlsx", "", body, 60, ""});
    const std::string path = dir.file("sum.zip");
    testutil::writeRepeatedZip(path, entries);
    Notes notes;
    auto t = extract::archiveText(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "part0.xlsx\npart1.xlsx\npart2.xlsx\npart3.xlsx\n");
    EXPECT_TRUE(notes.any("inflates to more than 256 MiB"));
  }
  {  // The text of the whole stops at the cap.
    const std::string path = dir.file("long.zip");
    testutil::writeArchive(path, ArchiveKind::Zip,
                           {{"a.txt", std::string(700'000, 'x')}, {"b.txt", std::string(700'000, 'y')},
                            {"c.txt", "never juliet"}});
    auto t = extract::Text(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(common::countChars(*t), extract::kTextCap);
    EXPECT_FALSE(has(*t, "juliet"));
  }
}

TEST(ArchiveText, DamagedAndEncryptedMembers) {
  TempDir dir;
  {  // An encrypted member is passed over with a note; the others are read.
    const std::string path = dir.file("locked.zip");
    writeRawZip(path, {{"secret.txt", "kilo secret words", "pw"}, {"open.txt", "lima open words", ""}});
    Notes notes;
    auto t = extract::Text(path);
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(*t, "open.txt\nlima open words\n");
    EXPECT_TRUE(notes.any("secret.txt is encrypted"));
  }
  {  // A truncated archive gives the members before the damage.
    const std::string whole = dir.file("whole.tar.gz");
    Members members{{"first.txt", "mike first"}};
    std::string noise;
    for (int i = 0; i < 40000; ++i) noise += std::to_string(i * 7919 % 10007) + " ";
    members.emplace_back("second.txt", noise);
    testutil::writeArchive(whole, ArchiveKind::TarGz, members);
    const std::string bytes = testutil::readFile(whole);
    const std::string cut = dir.write("cut.tar.gz", bytes.substr(0, bytes.size() / 2));
    Notes notes;
    auto t = extract::Text(cut);
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_TRUE(has(*t, "first.txt\nmike first\n"));
    EXPECT_FALSE(notes.seen.empty());
  }
  {  // A damaged member is noted and its path line kept.
    const std::string path = dir.file("bad.zip");
    testutil::writeArchive(path, ArchiveKind::Zip, {{"broken.docx", "not a zip"}, {"ok.txt", "november"}});
    Notes notes;
    auto t = extract::Text(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "broken.docx\nok.txt\nnovember\n");
    EXPECT_TRUE(notes.any("broken.docx"));
  }
  // Bytes that are no archive fail with the reader's error.
  for (const char* name : {"junk.zip", "junk.7z", "junk.rar", "junk.tar.gz"}) {
    const std::string path = dir.write(name, "this is not an archive at all, just text");
    auto t = extract::Text(path);
    ASSERT_FALSE(t) << name;
    EXPECT_TRUE(t.error().message.starts_with("archive: ")) << t.error().message;
  }
}

TEST(ArchiveText, ScratchFilesAreGoneAfterwards) {
  TempDir dir;
  const std::string path = dir.file("a.zip");
  testutil::writeArchive(path, ArchiveKind::Zip, {{"a.txt", "oscar"}});
  TempDir tmp;
  ASSERT_EQ(::setenv("TMPDIR", tmp.path().c_str(), 1), 0);
  auto t = extract::Text(path);
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, "a.txt\noscar\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
