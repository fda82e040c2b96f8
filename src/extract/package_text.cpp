// Word-processing documents, presentations and EPUB books: the body parts
// of the zip package with their markup stripped.
#include <string>
#include <vector>

#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/markup.h"
#include "extract/readers.h"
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

}  // namespace

common::Result<std::string> docxText(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto index = zip->find("word/document.xml");
  if (!index) return common::fail("document.xml not found");
  std::string marked;
  {
    auto xml = zip->read(*index);
    if (!xml) return std::unexpected(xml.error());
    marked = replaceAll(*xml, "</w:p>", "\n");
  }  // the part's bytes go before the stripping pass allocates
  return tagStripKeepLines(marked);
}

common::Result<std::string> pptxText(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  std::vector<std::string> parts;
  for (size_t i = 0; i < zip->names().size(); ++i) {
    std::string_view name = zip->names()[i];
    bool slidePart = name.starts_with("ppt/slides/") || name.starts_with("ppt/notesSlides/");
    if (!slidePart || !endsWith(name, ".xml")) continue;
    auto xml = zip->read(i);
    if (!xml) continue;
    std::string text = tagStripKeepLines(replaceAll(*xml, "</a:p>", "\n"));
    if (!text.empty()) parts.push_back(std::move(text));
  }
  if (parts.empty()) return common::fail("no slide text");
  return joinLines(parts);
}

common::Result<std::string> epubText(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  std::vector<std::string> parts;
  for (size_t i = 0; i < zip->names().size(); ++i) {
    const std::string name = common::asciiLower(zip->names()[i]);
    if (!endsWith(name, ".xhtml") && !endsWith(name, ".html") && !endsWith(name, ".htm")) continue;
    auto bytes = zip->read(i);
    if (!bytes) continue;
    std::string text = tagStrip(decodeBytes(*bytes));
    if (!text.empty()) parts.push_back(std::move(text));
  }
  if (parts.empty()) return common::fail("no epub text");
  return joinLines(parts);
}

}  // namespace extract
