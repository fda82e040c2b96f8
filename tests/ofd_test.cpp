/*
 * Checks that text extraction from OFD packages gives page text in reading order, leaves out what
 * is not page text, and fails with a known message when the package lacks a needed part. Two tests
 * read stored fixtures and look for substrings and their relative positions. The third builds
 * packages from XML strings in a temporary directory and mostly compares the whole result. Its
 * builders depend on each other: ofdXml names the document part, documentXml names the page parts,
 * and the zip entries must resolve from those names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "test_util.h"
#include "zip_builder.h"

using testutil::fixture;
using testutil::TempDir;
using testutil::ZipEntries;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where a is found before b.
bool before(const std::string& text, const std::string& a, const std::string& b) {
  // Both positions are first occurrences. The npos checks matter: npos is the largest size_t, so a
  // missing b would otherwise count as found after a.
  const size_t i = text.find(a), j = text.find(b);
  return i != std::string::npos && j != std::string::npos && i < j;
}

TEST(OfdText, InvoiceTableTemplateAnnotationAndTags) {
  auto t = extract::Text(fixture("ofd/invoice.ofd"));
  ASSERT_TRUE(t) << t.error().message;
  const std::string& s = *t;
  // The template's labels on the page, in reading order.
  EXPECT_TRUE(before(s, "电子发票（普通发票）", "发票号码：24110000000012345678")) << s;
  EXPECT_TRUE(before(s, "发票号码", "购买方")) << s;
  // Each row of the table is one line, its cells left to right.
  EXPECT_TRUE(has(s, "项目名称") && has(s, "数量 ") ) << s;
  EXPECT_TRUE(before(s, "项目名称", "*信息技术服务*软件开发")) << s;
  // The newline in the search string pins the amount as the last cell of its line.
  EXPECT_TRUE(has(s, "*信息技术服务*软件开发 1 10000.00 10000.00\n")) << s;
  EXPECT_TRUE(has(s, "购买方 北京某某科技有限公司")) << s;
  EXPECT_TRUE(has(s, "价税合计（大写）壹万零陆佰圆整\n")) << s;
  EXPECT_TRUE(has(s, "已核验 annotated\n")) << s;
  EXPECT_TRUE(has(s, "tagged buyer\n")) << s;
  EXPECT_FALSE(has(s, "attachment text never read")) << s;
  // The newlines around 24 limit the check to a line of its own, since the invoice number also
  // starts with 24.
  EXPECT_FALSE(has(s, "fp.NativeSign") || has(s, "\n9\n") || has(s, "\n24\n")) << s;
}

TEST(OfdText, LetterPagesInOrder) {
  auto t = extract::Text(fixture("ofd/letter.ofd"));
  ASSERT_TRUE(t) << t.error().message;
  const std::string& s = *t;
  EXPECT_TRUE(before(s, "尊敬的王经理：\n", "我们很高兴地通知您，贵公司的投标已通过初审。\n")) << s;
  EXPECT_TRUE(before(s, "通过初审。", "Second line of the first page.")) << s;
  // The second page is named from the package's root.
  EXPECT_TRUE(before(s, "Second line", "此致敬礼，并请于下周一前回复。\n")) << s;
  EXPECT_TRUE(before(s, "回复。", "二〇二五年七月一日")) << s;
}

// root goes in unescaped, so a case can try a leading slash or a backslash as the separator.
std::string ofdXml(const std::string& root) {
  return "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody><ofd:DocRoot>" + root +
         "</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}
// Page IDs count from 1 in list order; an empty list gives a document with no pages.
std::string documentXml(const std::vector<std::string>& pages) {
  std::string d = "<ofd:Document xmlns:ofd=\"urn:o\"><ofd:Pages>";
  for (size_t i = 0; i < pages.size(); ++i) {
    d += "<ofd:Page ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"" + pages[i] + "\"/>";
  }
  return d + "</ofd:Pages></ofd:Document>";
}
// text is raw XML: a case writes &amp;amp; here as an entity and expects a plain ampersand back.
std::string pageXml(const std::string& text) {
  return "<ofd:Page xmlns:ofd=\"urn:o\"><ofd:Content><ofd:Layer><ofd:TextObject Boundary=\"10 10 100 5\" "
         "Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\">" +
         text + "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>";
}

TEST(OfdText, DamagedPackages) {
  TempDir dir;
  // A case with error must fail with that whole message, and one with text must give exactly that
  // text. With both null, as for hostile numbers, either outcome passes.
  struct Case {
    const char* name;
    ZipEntries parts;
    const char* text;   // expected text, when it succeeds
    const char* error;  // expected start of the error
  } cases[] = {
      {"no-root.ofd", {{"Doc_0/Document.xml", documentXml({})}}, nullptr, "ofd: OFD.xml not found"},
      {"no-docroot.ofd", {{"OFD.xml", "<ofd:OFD xmlns:ofd=\"urn:o\"/>"}}, nullptr, "ofd: no document"},
      {"no-document.ofd", {{"OFD.xml", ofdXml("Doc_0/Document.xml")}}, nullptr, "ofd: Doc_0/Document.xml not found"},
      {"bad-page.ofd",
       {{"OFD.xml", ofdXml("/Doc_0/Document.xml")},
        {"Doc_0/Document.xml", documentXml({"P1.xml", "P2.xml", "P3.xml"})},
        {"Doc_0/P1.xml", pageXml("first quebec")},
        {"Doc_0/P2.xml", "<ofd:Page><ofd:Content><ofd:TextObject Boundary=\"0 0 1 1\"><ofd:TextCode>cut"},
        {"Doc_0/P3.xml", pageXml("third romeo &amp; sierra")}},
       "first quebec\n\nthird romeo & sierra\n\n", nullptr},
      {"case.ofd",
       {{"ofd.xml", ofdXml("doc_0\\document.xml")},
        {"Doc_0/Document.xml", documentXml({"./Pages/../P1.xml"})},
        {"Doc_0/P1.xml", pageXml("tango")}},
       "tango\n\n", nullptr},
      {"huge-page.ofd",
       {{"OFD.xml", ofdXml("D.xml")},
        {"D.xml", documentXml({"P.xml", "P.xml"})},
        {"P.xml", "<Page><Template TemplateID=\"1\"/><Template TemplateID=\"1\"/><Content><TextObject "
                  "Boundary=\"0 0 1 1\" Size=\"1\"><TextCode X=\"0\" Y=\"1\" DeltaX=\"g 300000 0\">" +
                      std::string(300'000, 'w') + "</TextCode></TextObject></Content></Page>"}},
       nullptr, nullptr},
      {"hostile-deltas.ofd",
       {{"OFD.xml", ofdXml("D.xml")},
        {"D.xml", documentXml({"P.xml"})},
        {"P.xml", "<Page><Content><TextObject Boundary=\"nan inf\" Size=\"-1\"><TextCode X=\"1e308\" "
                  "DeltaX=\"g 99999999999 1e308 g -5 2 x\">uniform</TextCode></TextObject></Content></Page>"}},
       nullptr, nullptr},
  };
  // In bad-page.ofd the second page breaks off, yet the pages around it stay, each followed by a
  // blank line. In case.ofd the names differ in case and separator, and ./Pages/../P1.xml has to
  // resolve to Doc_0/P1.xml.
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    testutil::writeZip(path, c.parts);
    auto t = extract::Text(path);
    if (c.error != nullptr) {
      ASSERT_FALSE(t) << c.name << ": " << *t;
      EXPECT_EQ(t.error().message, c.error) << c.name;
    } else if (c.text != nullptr) {
      ASSERT_TRUE(t) << c.name << ": " << t.error().message;
      EXPECT_EQ(*t, c.text) << c.name;
    } else {
      if (t) {
        EXPECT_TRUE(common::validUtf8(*t)) << c.name;
      }
    }
  }
  // A page of 300,000 characters places its first 100,000, each time it is
  // drawn.
  auto huge = extract::Text(dir.file("huge-page.ofd"));
  ASSERT_TRUE(huge) << huge.error().message;
  // The document lists P.xml twice, so 2 x 100,000 of the 600,000 characters are expected.
  EXPECT_EQ(std::count(huge->begin(), huge->end(), 'w'), 200'000);
  const std::string junk = dir.write("junk.ofd", "not a zip");
  auto t = extract::Text(junk);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().message.starts_with("zip: ")) << t.error().message;
}

}  // namespace
