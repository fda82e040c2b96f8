// Word-processing documents, presentations and EPUB books: the body parts
// of the zip package with their markup stripped.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/markup.h"
#include "extract/readers.h"
#include "extract/xml_stream.h"
#include "extract/zip_archive.h"

namespace extract {
namespace {

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  for (size_t hit; (hit = s.find(from, i)) != std::string_view::npos; i = hit + from.size()) {
    out.append(s.substr(i, hit - i));
    out.append(to);
  }
  out.append(s.substr(i));
  return out;
}

std::string joinLines(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\n';
    out += parts[i];
  }
  return out;
}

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
  explicit PartText(const PartShape& shape) : shape_(shape) {}

  void start(std::string_view name, const char**) override {
    const bool inRun = !inRun_.empty() && inRun_.back();
    inRun_.push_back(name == shape_.run);
    if (hidden_ > 0 || isIn(shape_.hidden, name)) {
      ++hidden_;
    } else if (inRun && isIn(shape_.tabs, name)) {
      out_ += '\t';
    } else if (inRun && isIn(shape_.breaks, name)) {
      out_ += '\n';
    }
  }
  void end(std::string_view name) override {
    if (!inRun_.empty()) inRun_.pop_back();
    if (hidden_ > 0) {
      --hidden_;
    } else if (name == shape_.paragraph) {
      out_ += '\n';
    }
  }
  void text(std::string_view t) override {
    if (hidden_ == 0) out_.append(t);
  }
  std::string& out() { return out_; }

 private:
  const PartShape& shape_;
  std::vector<bool> inRun_;  // per open element: is it the run element?
  size_t hidden_ = 0;
  std::string out_;
};

// The part's text through the XML parser; a part that does not parse is
// stripped as text instead (paragraph ends at endTag), so a damaged
// document still gives what it holds.
common::Result<std::string> partText(const ZipArchive& zip, size_t index, const PartShape& shape,
                                     std::string_view endTag) {
  PartText handler(shape);
  if (parseEntry(zip, index, handler)) return trimLines(handler.out());
  handler.out().clear();
  handler.out().shrink_to_fit();
  auto xml = zip.read(index);
  if (!xml) return std::unexpected(xml.error());
  return tagStripKeepLines(replaceAll(*xml, endTag, "\n"));
}

}  // namespace

common::Result<std::string> docxText(const std::string& path, int64_t /*maxBytes*/) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto index = zip->find("word/document.xml");
  if (!index) return common::fail("document.xml not found");
  return partText(*zip, *index, kWord, "</w:p>");
}

common::Result<std::string> pptxText(const std::string& path, int64_t /*maxBytes*/) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  std::vector<std::string> parts;
  for (size_t i = 0; i < zip->names().size(); ++i) {
    std::string_view name = zip->names()[i];
    bool slidePart = name.starts_with("ppt/slides/") || name.starts_with("ppt/notesSlides/");
    if (!slidePart || !endsWith(name, ".xml")) continue;
    auto text = partText(*zip, i, kSlide, "</a:p>");
    if (text && !text->empty()) parts.push_back(std::move(*text));
  }
  if (parts.empty()) return common::fail("no slide text");
  return joinLines(parts);
}

common::Result<std::string> epubText(const std::string& path, int64_t /*maxBytes*/) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  std::vector<std::string> parts;
  for (size_t i = 0; i < zip->names().size(); ++i) {
    const std::string name = common::asciiLower(zip->names()[i]);
    if (!endsWith(name, ".xhtml") && !endsWith(name, ".html") && !endsWith(name, ".htm")) continue;
    auto bytes = zip->read(i);
    if (!bytes) continue;
    std::string text = htmlText(decodeBytes(*bytes));
    if (!text.empty()) parts.push_back(std::move(text));
  }
  if (parts.empty()) return common::fail("no epub text");
  return joinLines(parts);
}

}  // namespace extract
