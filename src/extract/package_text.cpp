// Word-processing documents, presentations and EPUB books: the body parts
// of the zip package with their markup stripped. Parts are inflated as
// streams into the parser, and reading stops once the text holds kTextCap
// characters, however long the parts are.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/kept_text.h"
#include "extract/markup.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "extract/xml_stream.h"
#include "extract/zip_archive.h"

namespace extract {
namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// How a package part's elements shape its text: which end a line, which
// stand for a tab or a line break inside a run, and which hold text the
// reader never sees (deleted revisions, field instructions).
struct PartShape {
  std::string_view paragraph;  // its end gives a line feed
  std::span<const std::string_view> tabs, breaks, hidden;
  std::string_view run;        // tabs and breaks count only inside it
};

constexpr std::string_view kWordTabs[] = {"tab", "ptab"};
constexpr std::string_view kWordBreaks[] = {"br", "cr"};
// Deleted and moved-away revisions, and field instructions (the field's
// result, the visible text, stays).
constexpr std::string_view kWordHidden[] = {"del", "delText", "moveFrom", "delInstrText", "instrText"};
constexpr PartShape kWord{"p", kWordTabs, kWordBreaks, kWordHidden, "r"};

constexpr std::string_view kSlideBreaks[] = {"br"};
// In slides a break stands between runs, directly inside the paragraph.
constexpr PartShape kSlide{"p", {}, kSlideBreaks, {}, "p"};

bool isIn(std::span<const std::string_view> set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// Character data of a part, laid out by its shape; the parser has decoded
// entities and character references once.
class PartText : public XmlHandler {
 public:
  PartText(const PartShape& shape, KeptText& out) : shape_(shape), out_(out) {}

  void start(std::string_view name, const char**) override {
    const bool inRun = !inRun_.empty() && inRun_.back();
    inRun_.push_back(name == shape_.run);
    if (hidden_ > 0 || isIn(shape_.hidden, name)) {
      ++hidden_;
    } else if (inRun && isIn(shape_.tabs, name)) {
      out_.add("\t");
    } else if (inRun && isIn(shape_.breaks, name)) {
      out_.breakLine();
    }
  }
  void end(std::string_view name) override {
    if (!inRun_.empty()) inRun_.pop_back();
    if (hidden_ > 0) {
      --hidden_;
    } else if (name == shape_.paragraph) {
      out_.breakLine();
    }
  }
  void text(std::string_view t) override {
    if (hidden_ == 0) out_.add(t);
  }
  bool done() const override { return out_.full(); }

 private:
  const PartShape& shape_;
  KeptText& out_;
  std::vector<bool> inRun_;  // per open element: is it the run element?
  size_t hidden_ = 0;
};

// Longest tag the stripping below waits for the end of; a '<' without a
// '>' that far on is taken as text.
constexpr size_t kLongestTag = 1 << 20;

// The part stripped of its tags as text (a line ends at endTag), streamed:
// each piece ends before a tag or an entity that has not ended in it.
common::Status stripPart(const ZipArchive& zip, size_t index, std::string_view endTag, KeptText& out) {
  auto in = zip.stream(index);
  if (!in) return std::unexpected(in.error());
  std::string held;
  char buf[1 << 16];
  for (;;) {
    if (out.full()) return {};
    auto n = in->read(buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    const bool last = *n == 0;
    held.append(buf, *n);
    size_t upTo = held.size();
    if (!last) {
      const size_t open = held.rfind('<');
      if (open != std::string::npos && held.find('>', open) == std::string::npos &&
          held.size() - open <= kLongestTag) {
        upTo = open;
      }
      // Entities and character references are short: "&#x10FFFF;".
      const size_t amp = held.rfind('&', upTo == 0 ? 0 : upTo - 1);
      if (amp != std::string::npos && upTo - amp < 16 && held.find(';', amp) >= upTo) upTo = amp;
    }
    std::string piece;
    std::string_view rest = std::string_view(held).substr(0, upTo);
    for (size_t at; (at = rest.find(endTag)) != std::string_view::npos; rest.remove_prefix(at + endTag.size())) {
      piece.append(rest.substr(0, at));
      piece += '\n';
    }
    piece.append(rest);
    held.erase(0, upTo);
    out.add(untagXml(piece));
    if (last) return {};
  }
}

// The part's text through the XML parser, added to out; a part that does
// not parse is stripped as text instead, so a damaged document still gives
// what it holds. A part that fails adds nothing.
common::Status partText(const ZipArchive& zip, size_t index, const PartShape& shape,
                        std::string_view endTag, KeptText& out) {
  const KeptText::Mark start = out.mark();
  {
    PartText handler(shape, out);
    if (parseEntry(zip, index, handler)) return {};
  }
  out.rollback(start);
  if (auto st = stripPart(zip, index, endTag, out); !st) {
    out.rollback(start);
    return st;
  }
  return {};
}

// A part, a book's chapter, decoded as decodeBytes would decode the whole
// of it and parsed as HTML, added to out. A chapter that fails to read adds
// nothing.
common::Status chapterText(const ZipArchive& zip, size_t index, KeptText& out) {
  const KeptText::Mark start = out.mark();
  // Read as UTF-8 first; bytes that turn out not to be are read again in
  // the charset the first decoder names.
  std::optional<Charset> charset;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto in = zip.stream(index);
    if (!in) return std::unexpected(in.error());
    PieceDecoder decoder = charset ? PieceDecoder(*charset) : PieceDecoder();
    HtmlStream html(out);
    char buf[1 << 16];
    for (;;) {
      if (out.full()) return {};
      auto n = in->read(buf, sizeof buf);
      if (!n) {
        out.rollback(start);
        return std::unexpected(n.error());
      }
      const bool last = *n == 0;
      const std::string text = decoder.feed(std::string_view(buf, *n), last);
      if (decoder.notUtf8()) {
        charset = decoder.charset();
        break;
      }
      if (!html.feed(text, last) || last) return {};
    }
    out.rollback(start);
  }
  return common::fail("epub: " + zip.names()[index] + ": not decoded");
}

// The text kept, or the bound that cut the package when it gave none.
common::Result<std::string> keptOr(const ZipArchive& zip, KeptText& out, std::string none) {
  if (!out.text().empty()) return out.take();
  if (!zip.cutNote().empty()) return common::fail(zip.cutNote());
  return common::fail(std::move(none));
}

}  // namespace

common::Result<std::string> docxText(const std::string& path, int64_t /*maxBytes*/) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto index = zip->find("word/document.xml");
  if (!index) return common::fail("document.xml not found");
  KeptText out(KeptText::Layout::Lines, kTextCap);
  if (auto st = partText(*zip, *index, kWord, "</w:p>", out); !st) return std::unexpected(st.error());
  if (out.text().empty() && !zip->cutNote().empty()) return common::fail(zip->cutNote());
  return out.take();
}

common::Result<std::string> pptxText(const std::string& path, int64_t /*maxBytes*/) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  KeptText out(KeptText::Layout::Lines, kTextCap);
  for (size_t i = 0; i < zip->names().size() && !out.full() && !zip->spent(); ++i) {
    std::string_view name = zip->names()[i];
    bool slidePart = name.starts_with("ppt/slides/") || name.starts_with("ppt/notesSlides/");
    if (!slidePart || !endsWith(name, ".xml")) continue;
    (void)partText(*zip, i, kSlide, "</a:p>", out);
  }
  return keptOr(*zip, out, "no slide text");
}

common::Result<std::string> epubText(const std::string& path, int64_t /*maxBytes*/) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  KeptText out(KeptText::Layout::Blanks, kTextCap);
  for (size_t i = 0; i < zip->names().size() && !out.full() && !zip->spent(); ++i) {
    const std::string name = common::asciiLower(zip->names()[i]);
    if (!endsWith(name, ".xhtml") && !endsWith(name, ".html") && !endsWith(name, ".htm")) continue;
    (void)chapterText(*zip, i, out);  // a chapter that fails is left out
    out.breakLine();
  }
  return keptOr(*zip, out, "no epub text");
}

}  // namespace extract
