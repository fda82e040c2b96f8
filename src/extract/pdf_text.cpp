#include "extract/pdf_text.h"

#include "common/utf8.h"
#include "common/fault_guard.h"
#include "extract/pdf_layout.h"
#include "extract/pdf_reader.h"
#include "extract/readers.h"

namespace extract {
namespace {

using common::Result;

bool hasNonSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const common::Decoded d = common::decodeAt(s, i);
    if (!common::isSpace(d.cp)) return true;
    i += d.len;
  }
  return false;
}

// Scripts written without spaces between words, with their punctuation
// and full-width forms. Hangul is left out: Korean separates words.
bool isCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) ||   // radicals
         (c >= 0x3000 && c <= 0x30FF) ||   // CJK punctuation, kana
         (c >= 0x3100 && c <= 0x312F) ||   // bopomofo
         (c >= 0x31A0 && c <= 0x31FF) ||   // bopomofo extended, kana extension
         (c >= 0x3400 && c <= 0x4DBF) ||   // extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||   // unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||   // compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width and half-width forms
         (c >= 0x20000 && c <= 0x3134F);   // extensions B to G
}

// The code point that ends right before byte end (end > 0).
char32_t lastCodePoint(std::string_view s, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const common::Decoded d = common::decodeAt(s, start);
  return start + d.len == end ? d.cp : common::kReplacement;
}

}  // namespace

std::string joinCjkLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && i + 1 < text.size() && isCjk(lastCodePoint(text, i)) &&
        isCjk(common::decodeAt(text, i + 1).cp)) {
      continue;
    }
    out += text[i];
  }
  return out;
}

Result<std::string> PDFTextSpaced(const std::string& path) {
  return common::guardFaults("pdf spaced panic: ", [&]() -> Result<std::string> {
    auto doc = PdfDocument::open(path);
    if (!doc) return std::unexpected(doc.error());
    std::string out;
    const int pages = doc->pageCount();
    for (int n = 1; n <= pages; ++n) {
      const auto page = doc->page(n);
      if (!page || page->runs.empty()) continue;
      layoutPage(page->runs, page->mediaBoxWidth, out);
      if (out.size() > kSpacedOutputCap) break;
    }
    if (!hasNonSpace(out)) return common::fail("no spaced text");
    return out;
  });
}

Result<std::string> pdfText(const std::string& path, int64_t /*maxBytes*/) {
  auto spaced = PDFTextSpaced(path);
  if (spaced && hasNonSpace(*spaced)) return joinCjkLineBreaks(*spaced);
  // Scanned pages, or a fault in the layout: the reader's own plain text.
  auto doc = PdfDocument::open(path);
  if (!doc) return std::unexpected(doc.error());
  return joinCjkLineBreaks(doc->plainText(kPlainTextCap));
}

}  // namespace extract
