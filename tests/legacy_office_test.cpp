// Legacy Word and PowerPoint readers: real files written by LibreOffice,
// and hand-built streams for the marks, orders and malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfb_builder.h"
#include "extract/legacy_office.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "test_util.h"

namespace {

using testutil::Bytes;
using testutil::putU16;
using testutil::putU32;

// ---- Word -------------------------------------------------------------

struct DocPiece {
  // The byte count must fit the compressed flag, since buildDoc derives the number of characters
  // from it.
  std::string bytes;  // as stored: 8-bit or UTF-16LE
  bool compressed = false;
};

// The parameters buildDoc turns into a file. The test cases fill them by position, so a new field
// belongs at the end, or the existing initialisers change meaning.
struct DocSpec {
  std::vector<DocPiece> pieces;
  uint16_t lid = 0x0409;
  uint16_t flags = 0x0200;  // the table stream is 1Table
  uint32_t ccpText = 0;     // 0: all characters of the pieces
  // Characters at the end of the pieces that belong to the footnotes; with ccpText at 0 they are
  // taken off the main text's count.
  uint32_t ccpFtn = 0;
  // Puts a property block ahead of the piece table in the CLX, so the reader has to step over it
  // to find the pieces.
  bool prcBeforePieces = true;
};

// Writes the low byte of each unit first, whatever the byte order of the machine running the test.
std::string utf16(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The two streams stay separate strings so that a test can patch single fields before file() wraps
// them in a compound file. The table goes in under both names, so whichever one the flags select
// is present.
struct DocImage {
  std::string word, table;
  size_t plcAt = 0;  // offset of the PlcPcd in the table stream
  std::string file() const {
    return testutil::buildCfb({{"WordDocument", word}, {"1Table", table}, {"0Table", table}}).bytes;
  }
};

DocImage buildDoc(const DocSpec& spec) {
  DocImage img;
  std::string& w = img.word;
  // The text starts at offset 1024, behind every header field written here; the last of them ends
  // at 426. Piece offsets count from the start of this stream, header included.
  w.assign(1024, '\0');
  putU16(w, 0, 0xA5EC);
  putU16(w, 2, 0xC1);
  putU16(w, 6, spec.lid);
  putU16(w, 10, spec.flags);
  // The counts place the blocks after them: 14 words from offset 34 end at 62, where cslw stands,
  // and 22 double words from 64 end at 152, where cbRgFcLcb stands. The offset and length pairs
  // then start at 154.
  putU16(w, 32, 14);   // csw
  putU16(w, 62, 22);   // cslw
  putU16(w, 152, 93);  // cbRgFcLcb
  // Character positions are boundaries, so cps begins with 0 and ends up one entry longer than
  // fcs.
  std::vector<uint32_t> cps{0}, fcs;
  for (const DocPiece& p : spec.pieces) {
    const size_t chars = p.compressed ? p.bytes.size() : p.bytes.size() / 2;
    // An 8-bit piece stores twice its byte offset with bit 30 set: a piece at 1024 becomes
    // 0x40000800. A UTF-16 piece stores the plain offset.
    fcs.push_back(p.compressed ? static_cast<uint32_t>(w.size() * 2) | 0x40000000u
                               : static_cast<uint32_t>(w.size()));
    w += p.bytes;
    cps.push_back(cps.back() + static_cast<uint32_t>(chars));
  }
  // In the footnote case the pieces hold 6 and 7 characters, so with ccpFtn 7 the main text gets
  // 13 - 7 = 6.
  putU32(w, 76, spec.ccpText ? spec.ccpText : cps.back() - spec.ccpFtn);
  putU32(w, 80, spec.ccpFtn);

  Bytes clx;
  if (spec.prcBeforePieces) clx.u8(0x01).u16(3).raw("abc");
  // The 5 bytes are the 0x02 marker and the 32-bit length in front of the PlcPcd. With the 6-byte
  // property block this gives 11, and the filler added below makes it 27.
  img.plcAt = clx.str().size() + 5;
  Bytes plc;
  for (uint32_t cp : cps) plc.u32(cp);
  // Each piece descriptor takes 8 bytes with its offset at byte 2; the malformed cases patch it
  // there.
  for (uint32_t fc : fcs) plc.u16(0).u32(fc).u16(0);
  clx.u8(0x02).u32(static_cast<uint32_t>(plc.str().size())).raw(plc);
  // The filler keeps the CLX away from offset 0, so a reader that ignored the stored offset would
  // read the letters instead.
  img.table = std::string(16, 'T') + clx.str();
  img.plcAt += 16;
  // Pair 33 of the 8-byte pairs locates the CLX: its offset goes to 418 and its length to 422.
  putU32(w, 154 + 33 * 8, 16);
  putU32(w, 154 + 33 * 8 + 4, static_cast<uint32_t>(clx.str().size()));
  return img;
}

// In the cases 0x13, 0x14 and 0x15 open, separate and close a field, and 0x07 ends a cell or a
// row. The expected texts also show that the last paragraph mark leaves no newline at the end.
TEST(WordDocument, MarksAndPiecesBecomeText) {
  struct Case {
    const char* what;
    DocSpec spec;
    std::string want;
  };
  // Some literals are split, as in \x14" u"1, because a hex escape would otherwise swallow the hex
  // digits that follow it. In the last case ccpText 5 covers "kept" and its paragraph mark,
  // leaving 8 stored characters outside the text.
  const std::vector<Case> cases = {
      {"paragraphs in UTF-16", {{{utf16(u"标题\r正文 text\r")}}}, "标题\n正文 text"},
      {"8-bit piece in code page 1252", {{{"\x93quoted\x94 caf\xE9\r", true}}}, "\u201Cquoted\u201D café"},
      {"8-bit piece of a Chinese document", {{{"\xD6\xD0\xCE\xC4 ok\r", true}}, 0x0804}, "中文 ok"},
      {"pieces joined in order",
       {{{"Hel", true}, {utf16(u"lo 世"), false}, {"rld\r", true}}},
       "Hello 世rld"},
      {"field keeps its result, drops its instruction",
       {{{utf16(u"see \x13 HYPERLINK \"http://x\" \x14链接\x15 end\r")}}},
       "see 链接 end"},
      {"nested field inside an instruction",
       {{{utf16(u"a\x13 IF \x13 PAGE \x14" u"1\x15 = 1 \x14yes\x15" u"b\r")}}},
       "ayesb"},
      {"field without separator leaves nothing",
       {{{utf16(u"x\x13 TOC \x15y\r")}}},
       "xy"},
      {"table cells and rows",
       {{{utf16(u"姓名\x07城市\x07\x07张三\x07北京\x07\x07")}}},
       "姓名\t城市\n张三\t北京"},
      {"tab, line break, page break, hyphens, pictures",
       {{{utf16(u"a\tb\vc\fd\x1E" u"e\x1F" u"f\x01g\r")}}},
       "a\tb\nc\nd-ef" "g"},
      {"footnote story after the main text",
       {{{utf16(u"main\x02\r"), false}, {utf16(u"\x02 note\r"), false}}, 0x0409, 0x0200, 0, 7},
       "main\nnote"},
      {"characters past the stories are not read",
       {{{utf16(u"kept\rdropped\r")}}, 0x0409, 0x0200, 5},
       "kept"},
  };
  for (const auto& c : cases) {
    auto t = extract::wordDocumentText(buildDoc(c.spec).file());
    ASSERT_TRUE(t) << c.what << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.what;
  }
}

TEST(WordDocument, MalformedDocumentsFailWithAReason) {
  const DocSpec good{{{utf16(u"正文内容 text\r")}}};
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each one damages a
    // freshly built image.
    void (*breakIt)(DocImage&);
    std::string error;
  };
  // The patches rely on buildDoc's layout for one piece. Two positions fill 8 bytes of the PlcPcd,
  // so plcAt + 8 + 2 is the piece's offset, and 16 + 6 is the 0x02 marker behind filler and
  // property block. A pair count of 20 leaves out pair 33.
  const Case cases[] = {
      {"encrypted", [](DocImage& d) { putU16(d.word, 10, 0x0300); }, "doc: document is encrypted"},
      {"not Word", [](DocImage& d) { putU16(d.word, 0, 0x1234); }, "doc: not a Word document"},
      {"Word 95", [](DocImage& d) { putU16(d.word, 2, 0x68); }, "doc: Word version before 97"},
      {"FIB cut short", [](DocImage& d) { putU16(d.word, 152, 20); }, "doc: FIB too short"},
      {"stream cut short", [](DocImage& d) { d.word.resize(20); }, "doc: WordDocument stream too short"},
      {"CLX past the table", [](DocImage& d) { putU32(d.word, 154 + 33 * 8, 4000); },
       "doc: piece table out of range"},
      {"piece past the stream", [](DocImage& d) { putU32(d.table, d.plcAt + 8 + 2, 900000); },
       "doc: text piece out of range"},
      {"pieces out of order", [](DocImage& d) { putU32(d.table, d.plcAt + 4, 0); putU32(d.table, d.plcAt, 7); },
       "doc: bad piece table"},
      {"no Pcdt", [](DocImage& d) { d.table[16 + 6] = 0x07; }, "doc: no piece table"},
  };
  for (const auto& c : cases) {
    DocImage img = buildDoc(good);
    c.breakIt(img);
    auto t = extract::wordDocumentText(img.file());
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.error().message, c.error) << c.what;
  }
  // Without its table stream.
  auto noTable = testutil::buildCfb({{"WordDocument", buildDoc(good).word}}).bytes;
  // The good document's flags select 1Table, hence the name in the message.
  auto t = extract::wordDocumentText(noTable);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "doc: stream \"1Table\" not found");
  // A huge FIB offset faults inside the reader and comes back as an error.
  DocImage img = buildDoc(good);
  // 65535 words from offset 34 would end at 131104, while the whole stream has 1044 bytes.
  putU16(img.word, 32, 0xFFFF);
  t = extract::wordDocumentText(img.file());
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().message.starts_with("doc parse panic: ")) << t.error().message;
}

// An encrypted .doc is still found by its strings, as before this reader.
TEST(WordDocument, TextFallsBackToTheStringsPass) {
  testutil::TempDir dir;
  DocImage img = buildDoc({{{utf16(u"加密文档里的字符串\r")}}});
  // Sets the encryption bit 0x0100 beside the table bit. The text itself stays readable UTF-16,
  // which is what the fallback finds.
  putU16(img.word, 10, 0x0300);
  auto t = extract::Text(dir.write("locked.doc", img.file()));
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_NE(t->find("加密文档里的字符串"), std::string::npos);
}

// The expected text fixes the order of the stories: body, footnote, header, footer, then text box.
TEST(WordDocument, LibreOfficeFile) {
  auto t = extract::Text(testutil::fixture("legacy/report.doc"));
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(*t,
            "关于年度预算的通知\n"
            "各部门：根据公司安排，现将 2024 年度预算编制工作通知如下。\n"
            "The budget review meeting is on Friday; café naïve résumé.\n"
            "详见预算说明网页，联系人\t王五。\n"
            "部门\t预算\tOwner\n"
            "研发部\t300万\tAlice\n"
            "正文最后一段 Hello World\n"
            "脚注：预算以人民币计\n"
            "页眉：机密文件 Confidential\n"
            "页脚 第1页\n"
            "文本框里的说明文字");
}

// ---- PowerPoint -------------------------------------------------------

std::string record(uint16_t type, const std::string& body, uint16_t instance = 0, bool container = false) {
  // The 8-byte header holds the instance above a 4-bit version, then type and body length. Version
  // 0xF marks a container, so instance 2 gives 0x002F.
  return Bytes()
      .u16(static_cast<uint16_t>(instance << 4 | (container ? 0xF : 0)))
      .u16(type)
      .u32(static_cast<uint32_t>(body.size()))
      .raw(body);
}
std::string container(uint16_t type, const std::string& body, uint16_t instance = 0) {
  return record(type, body, instance, true);
}
std::string chars(std::u16string_view s) { return record(0x0FA0, utf16(s)); }
std::string bytesAtom(const std::string& s) { return record(0x0FA8, s); }
// The first field is the persist id of the slide's part. notesId is a separate number that ties a
// slide to its notes.
std::string slidePersist(uint32_t ref, uint32_t notesId = 0) {
  return record(0x03F3, Bytes().u32(ref).u32(0).u32(0).u32(notesId).u32(0));
}
std::string slideAtom(uint32_t notesId) {
  return record(0x03EF, Bytes().u32(0).raw(std::string(8, '\0')).u32(0).u32(notesId).u16(0).u16(0));
}

// A presentation stream laid out as the writer wishes; persist ids map to
// the offsets of the named parts.
struct PptImage {
  std::string stream;
  std::vector<std::pair<uint32_t, size_t>> persist;
  // Returns where the part starts. With id 0 it stays out of the persist directory, as the
  // directory and the user edit themselves do.
  size_t add(const std::string& part, uint32_t id = 0) {
    const size_t at = stream.size();
    stream += part;
    if (id) persist.push_back({id, at});
    return at;
  }
  // Appends the persist directory and the user edit; returns the file.
  std::string finish(uint32_t docId, uint32_t token = 0xE391C05F) {
    Bytes dir;
    // An entry packs the id into the low 20 bits and a count of offsets above them: id 5 with one
    // offset is 0x00100005.
    for (auto [id, off] : persist) dir.u32(id | 1u << 20).u32(static_cast<uint32_t>(off));
    const size_t dirAt = add(record(0x1772, dir));
    // The zero after the version bytes is the offset of an earlier edit, so the chain ends here.
    // The next two fields lead to the directory and to the document's persist id.
    const size_t editAt = add(record(0x0FF5, Bytes().u32(0).u16(0).u8(0).u8(3).u32(0)
                                                 .u32(static_cast<uint32_t>(dirAt)).u32(docId)
                                                 .u32(9).u16(1).u16(0)));
    // The way in: this record points to the user edit, and its token tells plain from encrypted.
    std::string user = record(0x0FF6, Bytes().u32(20).u32(token).u32(static_cast<uint32_t>(editAt))
                                            .u16(0).u16(0).u16(0).u16(0));
    return testutil::buildCfb({{"Current User", user}, {"PowerPoint Document", stream}}).bytes;
  }
};

// Two slides stored in reverse order, one with notes, a master with its
// own text, and text kept both in the slide list and in a slide.
PptImage sampleDeck() {
  PptImage p;
  p.add(container(0x03F8, chars(u"单击此处编辑母版标题样式")), 1);
  p.add(container(0x03EE, slideAtom(0) + container(0xF002, container(0xF00D, chars(u"第二页正文")))), 3);
  p.add(container(0x03EE, slideAtom(7) + container(0xF002, container(0xF00D, bytesAtom("caf\xE9 box")))), 2);
  p.add(container(0x03F0, container(0xF002, chars(u"备注 notes\r第二行"))), 4);
  // The instance tells the lists apart: 0 slides, 1 masters, 2 notes. Text after a slidePersist
  // belongs to that slide.
  const std::string slides = container(0x0FF0, slidePersist(2) + chars(u"第一页标题") +
                                                   slidePersist(3) + chars(u"第二页正文"), 0);
  const std::string masters = container(0x0FF0, slidePersist(1) + chars(u"母版文字"), 1);
  // Notes id 7 matches slideAtom(7) in the first slide, and persist id 4 leads to the notes part.
  const std::string notes = container(0x0FF0, slidePersist(4, 7), 2);
  p.add(container(0x03E8, masters + slides + notes), 5);
  return p;
}

// The master's text stays out, and the second slide's text, stored in list and slide, comes once.
TEST(Presentation, SlidesInSlideOrderWithTheirNotes) {
  auto t = extract::presentationText(sampleDeck().finish(5));
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(*t, "第一页标题\ncafé box\n备注 notes\n第二行\n第二页正文");
}

TEST(Presentation, BrokenPersistChainFallsBackToStreamOrder) {
  struct Case {
    const char* what;
    std::string file;
  };
  PptImage deck = sampleDeck();
  const std::string good = deck.finish(5);
  const std::string noDoc = sampleDeck().finish(99);
  // The stream order: slide containers as stored, then the slide list.
  const std::string want = "第二页正文\ncafé box\n备注 notes\n第二行\n第一页标题\n第二页正文";
  // The second file still holds the directory and user edit that finish appended to deck.stream;
  // it lacks the stream pointing to them. Without the chain, list text is not matched to its
  // slide, so 第二页正文 comes twice.
  const Case cases[] = {
      {"document id not in the directory", noDoc},
      {"no current user",
       testutil::buildCfb({{"PowerPoint Document", deck.stream}}).bytes},
  };
  for (const auto& c : cases) {
    auto t = extract::presentationText(c.file);
    ASSERT_TRUE(t) << c.what << ": " << t.error().message;
    EXPECT_EQ(*t, want) << c.what;
  }
}

TEST(Presentation, MalformedStreamsEndInTextOrAnError) {
  auto encrypted = extract::presentationText(sampleDeck().finish(5, 0xF3D1C4DF));
  ASSERT_FALSE(encrypted);
  EXPECT_EQ(encrypted.error().message, "ppt: presentation is encrypted");

  PptImage empty;
  // The list names persist id 1, which no part has, so there is no text to return.
  empty.add(container(0x03E8, container(0x0FF0, slidePersist(1), 0)), 5);
  auto none = extract::presentationText(empty.finish(5));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "ppt: no slide text");

  auto noStream = extract::presentationText(testutil::buildCfb({{"Other", "x"}}).bytes);
  ASSERT_FALSE(noStream);
  EXPECT_EQ(noStream.error().message, "ppt: stream \"PowerPoint Document\" not found");

  // Containers nested far deeper than any writer goes, lengths past the
  // end, and a slide list naming the same slide many times.
  std::string deep = chars(u"深处的文字");
  // Each turn adds an 8-byte header. The expected result lacks the innermost text, so the descent
  // stops before it.
  for (int i = 0; i < 5000; ++i) deep = container(0x03EE, deep);
  PptImage odd;
  odd.add(deep, 2);
  odd.add(container(0x03EE, chars(u"正常的幻灯片")), 3);
  std::string list = slidePersist(2);
  // Slide 3 is named a thousand times, yet its text is expected once.
  for (int i = 0; i < 1000; ++i) list += slidePersist(3);
  odd.add(container(0x03E8, container(0x0FF0, list, 0)), 5);
  std::string file = odd.finish(5);
  auto t = extract::presentationText(file);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(*t, "正常的幻灯片");

  std::string cut = container(0x03EE, chars(u"截断的记录"));
  // Offset 4 is the outer record's length. The record inside is intact, so its text is still
  // expected.
  putU32(cut, 4, 0x7FFFFFFF);
  auto c = extract::presentationText(testutil::buildCfb({{"PowerPoint Document", cut}}).bytes);
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(*c, "截断的记录");
}

// Each slide's notes follow its own text, ahead of the next slide.
TEST(Presentation, LibreOfficeFile) {
  auto t = extract::Text(testutil::fixture("legacy/slides.ppt"));
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(*t,
            "季度报告 Quarterly Report\n收入增长 20%\n成本与费用 costs\n演讲者备注：强调增长\n"
            "下一步计划\n独立文本框 standalone box\n"
            "谢谢 Thanks\n最后一页的备注 closing note");
}

}  // namespace
