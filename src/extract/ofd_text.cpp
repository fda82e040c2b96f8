// OFD fixed-layout documents (GB/T 33190): a zip package of XML parts.
// OFD.xml names each document's Document.xml, which lists the pages and
// the template pages they draw on; each page's Content.xml holds text
// objects placed on the page. The text objects' characters are laid out
// as the PDF reader lays out its characters (pdf_layout.h), so that lines,
// columns and table rows come out as they do for a PDF. Annotations follow
// their page's text and custom tags end the document; attachments are not
// read.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/pdf_layout.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "extract/xml_stream.h"
#include "extract/zip_archive.h"

namespace extract {
namespace {

using common::Result;

// OFD measures in millimetres; the layout's tolerances are in points.
constexpr double kPointsPerMm = 72.0 / 25.4;
// A page without a physical box: A4.
constexpr double kA4Width = 210, kA4Height = 297;
// Most characters a DeltaX list spells out with its "g" repeats.
constexpr size_t kMaxDeltas = 1 << 16;
// Most characters placed from one page or template, far above any real
// page's: a part of megabytes of text costs bounded memory and layout.
constexpr size_t kPartChars = 100'000;
// Most templates one page draws on, and most characters of templates kept
// for the pages that come after.
constexpr size_t kPageTemplates = 8;
constexpr size_t kCachedTemplateChars = 1'000'000;

std::vector<double> numbers(const char* s) {
  std::vector<double> out;
  if (s == nullptr) return out;
  const char* p = s;
  while (*p != '\0' && out.size() < 16) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    if (std::isfinite(v)) out.push_back(v);
    p = end;
  }
  return out;
}

// A DeltaX or DeltaY list: numbers, and "g N D" for N times D.
std::vector<double> deltas(const char* s, size_t chars) {
  std::vector<double> out;
  if (s == nullptr) return out;
  const size_t most = std::min(chars, kMaxDeltas);
  const char* p = s;
  while (*p != '\0' && out.size() < most) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    if (*p == 'g') {
      ++p;
      const double n = std::strtod(p, &end);
      if (end == p) break;
      p = end;
      const double d = std::strtod(p, &end);
      if (end == p) break;
      p = end;
      for (double i = 0; i < n && out.size() < most && std::isfinite(d); ++i) out.push_back(d);
      continue;
    }
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    out.push_back(std::isfinite(v) ? v : 0);
    p = end;
  }
  return out;
}

// A location inside the package: "/Doc_0/x.xml" from the root, "x.xml"
// from base's folder; "." and ".." resolved, back slashes taken as slashes.
std::string resolve(std::string_view base, std::string_view loc) {
  std::string l(loc);
  std::replace(l.begin(), l.end(), '\\', '/');
  std::string joined;
  if (l.starts_with('/')) {
    joined = l;
  } else {
    const size_t slash = base.rfind('/');
    joined = (slash == std::string_view::npos ? std::string() : std::string(base.substr(0, slash + 1))) + l;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= joined.size()) {
    size_t next = joined.find('/', at);
    if (next == std::string::npos) next = joined.size();
    std::string part = joined.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    at = next + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// The package's parts by name; OFD writers differ in letter case.
class Package {
 public:
  explicit Package(ZipArchive zip) : zip_(std::move(zip)) {
    const auto& names = zip_.names();
    for (size_t i = 0; i < names.size(); ++i) {
      exact_.emplace(names[i], i);
      folded_.emplace(common::asciiLower(names[i]), i);
    }
  }
  const ZipArchive& zip() const { return zip_; }
  std::optional<size_t> find(const std::string& name) const {
    if (auto it = exact_.find(name); it != exact_.end()) return it->second;
    if (auto it = folded_.find(common::asciiLower(name)); it != folded_.end()) return it->second;
    return std::nullopt;
  }
  // Parses the part; a part that is missing or does not parse gives what
  // the handler took before the fault.
  common::Status parse(const std::string& name, XmlHandler& handler) const {
    auto i = find(name);
    if (!i) return common::fail("ofd: " + name + " not found");
    return parseEntry(zip_, *i, handler);
  }

 private:
  ZipArchive zip_;
  std::unordered_map<std::string, size_t> exact_, folded_;
};

// Character data of named elements, by element.
class Texts : public XmlHandler {
 public:
  explicit Texts(std::string_view name) : name_(name) {}
  void start(std::string_view name, const char**) override {
    if (name == name_) {
      inside_ = true;
      values.emplace_back();
    }
  }
  void end(std::string_view name) override {
    if (name == name_) inside_ = false;
  }
  void text(std::string_view t) override {
    if (inside_) values.back() += t;
  }
  std::vector<std::string> values;

 private:
  std::string_view name_;
  bool inside_ = false;
};

struct PageRef {
  std::string id, loc;
};

struct DocumentPart : XmlHandler {
  std::vector<PageRef> pages;
  std::map<std::string, std::string> templates;  // ID -> location
  std::vector<double> box;                        // the default physical box
  std::string annotations, customTags;
  std::string* into = nullptr;
  bool inPageArea = false, inBox = false;
  std::string boxText;

  void start(std::string_view name, const char** attrs) override {
    if (name == "Page") {
      const char* loc = attr(attrs, "BaseLoc");
      const char* id = attr(attrs, "ID");
      if (loc != nullptr) pages.push_back({id != nullptr ? id : "", loc});
    } else if (name == "TemplatePage") {
      const char* loc = attr(attrs, "BaseLoc");
      const char* id = attr(attrs, "ID");
      if (loc != nullptr && id != nullptr) templates.emplace(id, loc);
    } else if (name == "PageArea") {
      inPageArea = true;
    } else if (name == "PhysicalBox" && inPageArea && box.empty()) {
      inBox = true;
    } else if (name == "Annotations") {
      into = &annotations;
    } else if (name == "CustomTags") {
      into = &customTags;
    }
  }
  void end(std::string_view name) override {
    if (name == "PageArea") inPageArea = false;
    if (name == "PhysicalBox" && inBox) {
      inBox = false;
      box = numbers(boxText.c_str());
    }
    if (name == "Annotations" || name == "CustomTags") into = nullptr;
  }
  void text(std::string_view t) override {
    if (inBox) boxText += t;
    if (into != nullptr) *into += t;
  }
};

// A page's or a template's content: the templates it draws on, its own
// physical box, and its text objects' characters, placed in millimetres
// from the page's top left corner.
struct PlacedChar {
  std::string text;
  double x, y, width, size;
};

class ContentPart : public XmlHandler {
 public:
  std::vector<std::string> templates;
  std::vector<double> box;
  std::vector<PlacedChar> chars;

  void start(std::string_view name, const char** attrs) override {
    if (name == "Template") {
      const char* id = attr(attrs, "TemplateID");
      if (id != nullptr && templates.size() < kPageTemplates &&
          std::find(templates.begin(), templates.end(), id) == templates.end()) {
        templates.emplace_back(id);
      }
    } else if (name == "PhysicalBox" && inArea_) {
      inBox_ = true;
    } else if (name == "Area") {
      inArea_ = true;
    } else if (name == "TextObject") {
      const auto b = numbers(attr(attrs, "Boundary"));
      originX_ = b.size() >= 2 ? b[0] : 0;
      originY_ = b.size() >= 2 ? b[1] : 0;
      const auto s = numbers(attr(attrs, "Size"));
      size_ = !s.empty() && s[0] > 0 ? s[0] : 3.5;
      penX_ = penY_ = 0;
      ++inObject_;
    } else if (name == "TextCode" && inObject_ > 0) {
      const auto x = numbers(attr(attrs, "X"));
      const auto y = numbers(attr(attrs, "Y"));
      if (!x.empty()) penX_ = x[0];
      if (!y.empty()) penY_ = y[0];
      deltaX_ = attr(attrs, "DeltaX") ? attr(attrs, "DeltaX") : "";
      deltaY_ = attr(attrs, "DeltaY") ? attr(attrs, "DeltaY") : "";
      code_.clear();
      inCode_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "TextCode" && inCode_) {
      inCode_ = false;
      place();
    } else if (name == "TextObject" && inObject_ > 0) {
      --inObject_;
    } else if (name == "PhysicalBox" && inBox_) {
      inBox_ = false;
      box = numbers(boxText_.c_str());
    } else if (name == "Area") {
      inArea_ = false;
    }
  }
  void text(std::string_view t) override {
    // UTF-8 takes at most four bytes a character.
    if (inCode_ && code_.size() < 4 * kPartChars) code_ += t;
    if (inBox_ && boxText_.size() < 256) boxText_ += t;
  }

 private:
  // Each character of the code at its pen position; the deltas move the
  // pen, and past their end a character moves it by the font size.
  void place() {
    const size_t n = common::countChars(code_);
    const auto dx = deltas(deltaX_.c_str(), n);
    const auto dy = deltas(deltaY_.c_str(), n);
    size_t i = 0;
    for (size_t at = 0; at < code_.size() && chars.size() < kPartChars; ++i) {
      const auto d = common::decodeAt(code_, at);
      std::string ch = code_.substr(at, d.len);
      if (!d.valid) ch = "\uFFFD";
      at += d.len;
      const double adv = i < dx.size() ? dx[i] : (dy.empty() ? size_ : 0);
      chars.push_back({std::move(ch), originX_ + penX_, originY_ + penY_, adv > 0 ? adv : size_, size_});
      penX_ += adv;
      if (i < dy.size()) penY_ += dy[i];
    }
    // A text code ends a run of characters: an empty run at its end lets
    // the layout put a blank between two codes of digits set apart, the
    // cells of a table's row, which it would join if they were one code.
    if (i > 0) chars.push_back({"", originX_ + penX_, originY_ + penY_, 0, size_});
  }

  int inObject_ = 0;
  bool inCode_ = false, inBox_ = false, inArea_ = false;
  double originX_ = 0, originY_ = 0, size_ = 3.5, penX_ = 0, penY_ = 0;
  std::string deltaX_, deltaY_, code_, boxText_;
};

// Annotations.xml: per page, the files of its annotations.
class AnnotationList : public XmlHandler {
 public:
  std::map<std::string, std::vector<std::string>> byPage;
  void start(std::string_view name, const char** attrs) override {
    if (name == "Page") {
      const char* id = attr(attrs, "PageID");
      page_ = id != nullptr ? id : "";
    } else if (name == "FileLoc") {
      inLoc_ = true;
      loc_.clear();
    }
  }
  void end(std::string_view name) override {
    if (name == "FileLoc" && inLoc_) {
      inLoc_ = false;
      byPage[page_].push_back(std::string(common::trimSpace(loc_)));
    }
  }
  void text(std::string_view t) override {
    if (inLoc_) loc_ += t;
  }

 private:
  std::string page_, loc_;
  bool inLoc_ = false;
};

// The text of an annotation file or a custom tag file: each element's own
// character data as a line. Object references (numbers that tie a tag to
// a text object) are not text.
class LeafText : public XmlHandler {
 public:
  explicit LeafText(std::string& out) : out_(out) {}
  void start(std::string_view name, const char**) override {
    flush();
    skip_.push_back(name == "ObjectRef" || name == "Parameter" || name == "Boundary");
  }
  void end(std::string_view) override {
    flush();
    if (!skip_.empty()) skip_.pop_back();
  }
  void text(std::string_view t) override {
    if (skip_.empty() || !skip_.back()) held_ += t;
  }

 private:
  void flush() {
    const std::string_view t = common::trimSpace(held_);
    if (!t.empty()) {
      out_ += t;
      out_ += '\n';
    }
    held_.clear();
  }
  std::string& out_;
  std::string held_;
  std::vector<bool> skip_;
};

class OfdReader {
 public:
  explicit OfdReader(Package pkg) : pkg_(std::move(pkg)) {}

  Result<std::string> read() {
    Texts roots("DocRoot");
    if (auto st = pkg_.parse("OFD.xml", roots); !st) return std::unexpected(st.error());
    if (roots.values.empty()) return common::fail("ofd: no document");
    // A document that fails is left out; only when every one fails is
    // the file's error the last one's.
    bool any = false;
    common::Error last;
    for (const std::string& root : roots.values) {
      if (full()) break;
      if (auto st = document(resolve("", common::trimSpace(root))); st) {
        any = true;
      } else {
        last = st.error();
      }
    }
    if (!any) return std::unexpected(last);
    if (out_.empty() && !pkg_.zip().cutNote().empty()) return common::fail(pkg_.zip().cutNote());
    return chars_ > kTextCap ? common::firstChars(out_, kTextCap) : std::move(out_);
  }

 private:
  bool full() const { return chars_ >= kTextCap || pkg_.zip().spent(); }
  void add(std::string_view t) {
    out_ += t;
    chars_ += common::countChars(t);
  }

  common::Status document(const std::string& doc) {
    DocumentPart part;
    if (auto st = pkg_.parse(doc, part); !st) return st;
    templateParts_.clear();
    templateChars_ = 0;
    AnnotationList annots;
    const std::string annotList = resolve(doc, common::trimSpace(part.annotations));
    if (!part.annotations.empty()) (void)pkg_.parse(annotList, annots);
    for (const PageRef& p : part.pages) {
      if (full()) return {};
      page(doc, part, resolve(doc, p.loc));
      auto a = annots.byPage.find(p.id);
      if (a == annots.byPage.end()) continue;
      for (const std::string& loc : a->second) {
        std::string text;
        LeafText leaf(text);
        (void)pkg_.parse(resolve(annotList, loc), leaf);
        add(text);
      }
    }
    if (!part.customTags.empty() && !full()) customTags(resolve(doc, common::trimSpace(part.customTags)));
    return {};
  }

  // A template's characters, read once per document while the templates
  // kept hold few enough; past that, read again for each page.
  const ContentPart& templatePart(const std::string& doc, const DocumentPart& part, const std::string& id,
                                  ContentPart& uncached) {
    auto it = templateParts_.find(id);
    if (it != templateParts_.end()) return it->second;
    ContentPart content;
    if (auto loc = part.templates.find(id); loc != part.templates.end()) {
      (void)pkg_.parse(resolve(doc, loc->second), content);
    }
    if (templateChars_ + content.chars.size() > kCachedTemplateChars) {
      uncached = std::move(content);
      return uncached;
    }
    templateChars_ += content.chars.size();
    return templateParts_.emplace(id, std::move(content)).first->second;
  }

  void page(const std::string& doc, const DocumentPart& part, const std::string& loc) {
    ContentPart content;
    (void)pkg_.parse(loc, content);  // a damaged page gives what it held
    std::vector<const PlacedChar*> placed;
    std::vector<ContentPart> uncached(content.templates.size());
    for (size_t i = 0; i < content.templates.size(); ++i) {
      for (const PlacedChar& c : templatePart(doc, part, content.templates[i], uncached[i]).chars) {
        placed.push_back(&c);
      }
    }
    for (const PlacedChar& c : content.chars) placed.push_back(&c);
    const std::vector<double>& box = content.box.size() >= 4 ? content.box : part.box;
    const double width = box.size() >= 4 && box[2] > 0 ? box[2] : kA4Width;
    const double height = box.size() >= 4 && box[3] > 0 ? box[3] : kA4Height;
    // The layout takes PDF's space: points, y upwards.
    std::vector<TextRun> runs;
    runs.reserve(placed.size());
    for (const PlacedChar* c : placed) {
      runs.push_back({c->text, c->x * kPointsPerMm, (height - c->y) * kPointsPerMm, c->width * kPointsPerMm,
                      c->size * kPointsPerMm});
    }
    std::string text;
    layoutPage(runs, width * kPointsPerMm, text);
    add(text);
  }

  void customTags(const std::string& list) {
    Texts locs("FileLoc");
    if (!pkg_.parse(list, locs)) return;
    for (const std::string& loc : locs.values) {
      if (full()) return;
      std::string text;
      LeafText leaf(text);
      (void)pkg_.parse(resolve(list, common::trimSpace(loc)), leaf);
      add(text);
    }
  }

  Package pkg_;
  std::map<std::string, ContentPart> templateParts_;
  size_t templateChars_ = 0;
  std::string out_;
  size_t chars_ = 0;
};

}  // namespace

Result<std::string> ofdText(const std::string& path, int64_t /*maxBytes*/) {
  return common::guardFaults("ofd panic: ", [&]() -> Result<std::string> {
    auto zip = ZipArchive::open(path);
    if (!zip) return std::unexpected(zip.error());
    OfdReader reader{Package(std::move(*zip))};
    return reader.read();
  });
}

}  // namespace extract
