#include "extract/pdf_text.h"

#include <chrono>
#include <new>

#include "common/utf8.h"
#include "common/fault_guard.h"
#include "extract/pdf_layout.h"
#include "extract/pdf_reader.h"
#include "extract/readers.h"
#include "extract/text.h"
#include "platform/isolated.h"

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

// The code point that ends right before byte end (end > 0).
char32_t lastCodePoint(std::string_view s, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const common::Decoded d = common::decodeAt(s, start);
  return start + d.len == end ? d.cp : common::kReplacement;
}

}  // namespace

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

namespace {

// Every poppler call runs in a child process. A small file can inflate to
// gigabytes inside poppler, which aborts the whole process when memory
// runs out; a crash in it cannot be caught either. In a child either ends
// the child only, and the file fails with "pdf: ...". The budget is far
// above what text extraction of ordinary documents takes.
constexpr int64_t kPdfMemoryBudget = int64_t{256} << 20;
// No page is begun after this long: a document whose pages each take
// seconds in poppler (one stream drawn over and over) gives the text read
// so far. An ordinary document reaches the text cap well before.
constexpr auto kPdfReadingTime = std::chrono::seconds(90);
// The child is killed after this long, for a single page that never ends.
constexpr int kPdfTimeoutSeconds = 300;

using Clock = std::chrono::steady_clock;

// The child's answer: 'E' and an error message, or 'T' and the text.
constexpr char kErrorAnswer = 'E';
constexpr char kTextAnswer = 'T';

// Pages laid out until the text passes kSpacedOutputCap bytes or holds
// charCap characters (line breaks aside), or until is past.
Result<std::string> spacedText(const PdfDocument& doc, size_t charCap, Clock::time_point until) {
  bool outOfMemory = false;
  auto r = common::guardFaults("pdf spaced panic: ", [&]() -> Result<std::string> {
    try {
      std::string out;
      size_t chars = 0;
      const int pages = doc.pageCount();
      for (int n = 1; n <= pages && out.size() <= kSpacedOutputCap && chars < charCap && Clock::now() < until; ++n) {
        const auto page = doc.page(n);
        if (!page || page->runs.empty()) continue;
        const size_t before = out.size();
        layoutPage(page->runs, page->mediaBoxWidth, out);
        chars += countTextChars(std::string_view(out).substr(before));
      }
      if (!hasNonSpace(out)) return common::fail("no spaced text");
      return out;
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      return common::fail("out of memory");
    }
  });
  // Memory runs out where the child's budget ends: the child's runner
  // reports that ("pdf: out of memory") whichever allocation met it, in
  // poppler or here, rather than this guard taking it for a fault.
  if (outOfMemory) throw std::bad_alloc();
  return r;
}

// The index's text: the layout text, or for scanned pages or a fault in
// the layout the reader's own plain text; either stops at the text cap.
Result<std::string> indexText(const PdfDocument& doc) {
  const auto until = Clock::now() + kPdfReadingTime;
  auto spaced = spacedText(doc, kTextCap, until);
  if (spaced) return joinCjkLineBreaks(*spaced);
  return joinCjkLineBreaks(doc.plainText(kPlainTextCap, kTextCap, until));
}

Result<std::string> readHere(const std::string& path, Result<std::string> (*read)(const PdfDocument&)) {
  auto doc = PdfDocument::open(path);
  if (!doc) return std::unexpected(doc.error());
  return read(*doc);
}

// Opens the document in a child process and runs read there.
Result<std::string> readIsolated(const std::string& path, Result<std::string> (*read)(const PdfDocument&)) {
  auto answer = platform::runIsolated(
      [&]() -> std::string {
        auto r = readHere(path, read);
        return r ? kTextAnswer + *r : kErrorAnswer + r.error().message;
      },
      kPdfTimeoutSeconds, kPdfMemoryBudget);
  if (!answer) return common::wrap("pdf: ", answer.error());
  if (answer->empty() || (*answer)[0] != kTextAnswer) {
    return common::fail(answer->empty() ? "pdf: no answer" : answer->substr(1));
  }
  answer->erase(0, 1);
  return std::move(*answer);
}

Result<std::string> previewText(const PdfDocument& doc) {
  return spacedText(doc, SIZE_MAX, Clock::now() + kPdfReadingTime);
}

}  // namespace

Result<std::string> PDFTextSpaced(const std::string& path) { return readIsolated(path, previewText); }

Result<std::string> pdfText(const std::string& path, int64_t /*maxBytes*/) { return readIsolated(path, indexText); }

Result<std::string> pdfTextInProcess(const std::string& path) {
  return common::guardFaults("pdf panic: ", [&] { return readHere(path, indexText); });
}

}  // namespace extract
