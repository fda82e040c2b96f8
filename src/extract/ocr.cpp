/*
 * Turns PDFs and image files into searchable text. recogniseFile chooses by extension: a PDF is
 * first surveyed by one child that lays out the pages with text and marks the scans, then each
 * scan is drawn and recognised in a further child; an image only has its frames counted before the
 * same per-page step. All this work goes through inChild, which carries a result home as one
 * tagged string. The parent joins the pieces in page order, notes failed pages in
 * Recognised::skipped and carries on, but gives up the file on a stop.
 */
#include "extract/ocr.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "common/strfmt.h"
#include "common/utf8.h"
#include "extract/ocr_engine.h"
#include "extract/pdf_layout.h"
#include "extract/pdf_reader.h"
#include "extract/pdf_text.h"
#include "extract/text.h"
#include "platform/isolated.h"
#include "platform/paths.h"
#include "platform/priority.h"

namespace extract {
namespace {

using common::Result;

constexpr std::array<std::string_view, 6> kImageExts = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp"};

// Finding the scanned pages reads the document once more, as the text
// reader does, with its budget.
constexpr int64_t kSurveyMemoryBudget = int64_t{256} << 20;
// Processor time for the whole document, not for a page; image frame counts and pdfPageCounts
// share this limit.
constexpr int kSurveyTimeoutSeconds = 300;
// A page's picture at 300 dpi: an A3 page is about 17 million pixels.
constexpr int64_t kMaxPagePixels = 60'000'000;

// The child's answer: 'E' and an error message, or 'T' and the result.
constexpr char kErrorAnswer = 'E';
constexpr char kTextAnswer = 'T';

// The leading byte also tells an empty result ("T") from a child that sent nothing, which inChild
// reports as "no answer".
std::string answer(const Result<std::string>& r) { return r ? kTextAnswer + *r : kErrorAnswer + r.error().message; }

// A child at idle priority may wait for a processor as long as the machine
// is busy: its limit is processor time, with this many times as much
// waiting time as a last resort for a child that waits on nothing.
constexpr int kWaitFactor = 30;

// Work runs in the child, so whatever it changes through its captures stays there: only the
// returned string reaches the caller.
Result<std::string> inChild(const std::function<Result<std::string>()>& work, int seconds, int64_t budget,
                            std::string_view prefix) {
  // With 60 seconds for a page, the child gets 60 s of processor time and 60 * 30 = 1800 s of
  // waiting.
  auto got = platform::runIsolated(
      [&]() -> std::string {
        // Priority and limit are set before work starts, so opening the document already counts
        // against them.
        platform::lowerToIdlePriority();
        platform::limitProcessorSeconds(seconds);
        return answer(work());
      },
      seconds * kWaitFactor, budget);
  if (!got) return common::wrap(prefix, got.error());
  if (got->empty()) return common::fail(std::string(prefix) + "no answer");
  if ((*got)[0] != kTextAnswer) {
    std::string why = got->substr(1);
    // A message that already starts with the prefix keeps just one: "pdf: x" stays as it is. "ocr
    // engine: x" under "ocr: " becomes "ocr: ocr engine: x", which is why engineMissing searches
    // inside the text.
    return common::fail(why.starts_with(prefix) ? why : std::string(prefix) + why);
  }
  got->erase(0, 1);
  return std::move(*got);
}

// A PDF's pages as the survey child reports them: for each page a kind
// byte ('T' laid-out text, 'S' a scan), the text's length and ':', the text.
struct SurveyPage {
  bool scan = false;
  // Empty for a scan; its text comes later from recognition.
  std::string text;
};

// Counts the runs that hold more than white space, whatever their length. surveyHere compares the
// count with kScanPageChars: 15 such runs make a scan, 16 a text page.
size_t shownRuns(const PdfPage& page) {
  size_t n = 0;
  for (const auto& r : page.runs) {
    if (!r.text.empty() && r.text.find_first_not_of(" \t\r\n") != std::string::npos) ++n;
  }
  return n;
}

Result<std::string> surveyHere(const std::string& path) {
  auto doc = PdfDocument::open(path);
  if (!doc) return std::unexpected(doc.error());
  std::string out;
  const int pages = doc->pageCount();
  for (int n = 1; n <= pages; ++n) {
    const auto page = doc->page(n);
    std::string text;
    // A page the reader fails on counts as a scan too, so it still gets its chance by way of its
    // picture.
    const bool scan = !page || shownRuns(*page) < kScanPageChars;
    if (page && !page->runs.empty() && !scan) layoutPage(page->runs, page->mediaBoxWidth, text);
    out += scan ? 'S' : 'T';
    // The length is in bytes and comes before the text, so the text may itself hold digits, colons
    // or the letters S and T.
    out += std::to_string(text.size());
    out += ':';
    out += text;
  }
  return out;
}

// Reads back what surveyHere wrote. "T5:helloS0:" gives a text page "hello" (at = 2, so the next
// page starts at 2 + 1 + 5 = 8) and then a scan without text. One bad record fails the whole
// survey, as page numbers follow from the position in the list.
Result<std::vector<SurveyPage>> parseSurvey(std::string_view s) {
  std::vector<SurveyPage> pages;
  size_t i = 0;
  while (i < s.size()) {
    SurveyPage p;
    p.scan = s[i] == 'S';
    size_t len = 0;
    const auto [end, ec] = std::from_chars(s.data() + i + 1, s.data() + s.size(), len);
    const size_t at = static_cast<size_t>(end - s.data());
    // The order matters: at < s.size() must hold before s[at] is read and before s.size() - at - 1
    // is computed, which would otherwise wrap around.
    if (ec != std::errc() || at >= s.size() || s[at] != ':' || len > s.size() - at - 1) {
      return common::fail("ocr: bad page survey");
    }
    p.text = s.substr(at + 1, len);
    i = at + 1 + len;
    pages.push_back(std::move(p));
  }
  return pages;
}

// number counts from 1. The document is opened again because each page has a child of its own.
Result<std::string> recognisePdfPage(const std::string& path, int number) {
  auto doc = PdfDocument::open(path);
  if (!doc) return std::unexpected(doc.error());
  auto image = doc->renderGrey(number, kOcrDpi, kMaxPagePixels);
  if (!image) return common::fail("cannot draw the page");
  return recogniseGrey(*image, kOcrDpi);
}

// Runs the recognition of page (from 0) in its child; a failure is kept
// in skipped, except a stop, which ends the file.
Result<bool> recognisePage(const std::function<Result<std::string>()>& work, int page, const OcrLimits& limits,
                           const OcrGate& gate, Recognised& out, std::string& text) {
  // The gate is asked before the child starts, so a pause here holds no child waiting.
  if (gate && gate()) return common::fail("stopped");
  auto got = inChild(work, limits.pageSeconds, limits.memoryBudget, "ocr: ");
  if (!got) {
    // An error return means a stop and ends the file; any other failure returns false and the next
    // page follows.
    if (got.error().message.find("stopped") != std::string::npos) return common::fail("stopped");
    std::string why = got.error().message;
    if (why.find("signal 24") != std::string::npos || why.find("signal 9") != std::string::npos) {
      why = common::strfmt("over %d s of processor time", limits.pageSeconds);
    }
    out.skipped.push_back(common::strfmt("page %d: %s", page + 1, why.c_str()));
    return false;
  }
  text = tidyRecognised(*got);
  ++out.recognised;
  return true;
}

// The engine's own failure (no language data) is the same on every page.
bool engineMissing(const Recognised& r) {
  return r.recognised == 0 && !r.skipped.empty() && r.skipped.back().find("ocr engine:") != std::string::npos;
}

std::string capped(std::string text) {
  if (common::countChars(text) > kTextCap) text = common::firstChars(text, kTextCap);
  return text;
}

Result<Recognised> recognisePdf(const std::string& path, const OcrGate& gate, const OcrLimits& limits) {
  auto survey = inChild([&] { return surveyHere(path); }, kSurveyTimeoutSeconds, kSurveyMemoryBudget, "pdf: ");
  if (!survey) return std::unexpected(survey.error());
  auto pages = parseSurvey(*survey);
  if (!pages) return std::unexpected(pages.error());
  Recognised out;
  std::string text;
  int tried = 0;
  for (size_t i = 0; i < pages->size(); ++i) {
    SurveyPage& p = (*pages)[i];
    if (!p.scan) {
      text += p.text;
      continue;
    }
    ++out.scanned;
    // Scans past the limit are still counted in scanned, but not drawn.
    if (tried >= limits.maxPages) continue;
    ++tried;
    // The reader counts pages from 1, recognisePage from 0: i = 4 draws page 5, and a failure is
    // also noted as "page 5".
    const int number = static_cast<int>(i) + 1;
    std::string recognised;
    auto ok = recognisePage([&] { return recognisePdfPage(path, number); }, static_cast<int>(i), limits, gate, out,
                            recognised);
    if (!ok) return std::unexpected(ok.error());
    // The empty line ends the page, as textPagesIn expects; a page on which nothing was recognised
    // adds none.
    if (*ok && !recognised.empty()) text += recognised + "\n\n";
  }
  if (out.scanned > limits.maxPages) {
    out.skipped.push_back(common::strfmt("pages %d to %d: over %d pages", limits.maxPages + 1, out.scanned,
                                         limits.maxPages));
  }
  if (out.scanned > 0 && engineMissing(out)) return common::fail(out.skipped.back());
  out.text = capped(joinCjkLineBreaks(text));
  return out;
}

Result<Recognised> recogniseImage(const std::string& path, const OcrGate& gate, const OcrLimits& limits) {
  // Even counting frames means decoding a file's header, so it runs in a child, and the number
  // travels as decimal text.
  auto count = inChild([&]() -> Result<std::string> {
        auto n = imageFrameCount(path);
        if (!n) return std::unexpected(n.error());
        return std::to_string(*n);
      },
      kSurveyTimeoutSeconds, kSurveyMemoryBudget, "image: ");
  if (!count) return std::unexpected(count.error());
  int frames = 0;
  std::from_chars(count->data(), count->data() + count->size(), frames);
  Recognised out;
  out.scanned = frames;
  std::string text;
  for (int f = 0; f < frames && f < limits.maxPages; ++f) {
    std::string recognised;
    auto ok = recognisePage([&] { return recogniseImageFrame(path, f); }, f, limits, gate, out, recognised);
    if (!ok) return std::unexpected(ok.error());
    if (*ok && !recognised.empty()) text += recognised + "\n\n";
  }
  if (frames > limits.maxPages) {
    out.skipped.push_back(common::strfmt("pages %d to %d: over %d pages", limits.maxPages + 1, frames,
                                         limits.maxPages));
  }
  if (engineMissing(out)) return common::fail(out.skipped.back());
  out.text = capped(joinCjkLineBreaks(text));
  return out;
}


}  // namespace

std::vector<int> pdfPageCounts(const std::vector<std::string>& paths) {
  // Gives one number per path in the order of the paths, or an error for the whole group.
  auto count = [](std::span<const std::string> some) -> Result<std::vector<int>> {
    auto got = inChild([&]() -> Result<std::string> {
          std::string out;
          for (const auto& p : some) {
            auto doc = PdfDocument::open(p);
            // A document that cannot be opened still writes a line, so the numbers stay lined up
            // with the paths.
            out += std::to_string(doc ? doc->pageCount() : -1) + "\n";
          }
          return out;
        },
        kSurveyTimeoutSeconds, kSurveyMemoryBudget, "pdf: ");
    if (!got) return std::unexpected(got.error());
    std::vector<int> counts;
    for (size_t at = 0; at < got->size();) {
      const size_t end = got->find('\n', at);
      if (end == std::string::npos) break;
      int n = -1;
      std::from_chars(got->data() + at, got->data() + end, n);
      counts.push_back(n);
      at = end + 1;
    }
    if (counts.size() != some.size()) return common::fail("pdf: bad page counts");
    return counts;
  };
  auto all = count(paths);
  if (all) return *all;
  std::vector<int> out;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Here only the file that brings its own child down gets -1. Index 0 exists because count
    // checks the number of results.
    auto one = count(std::span<const std::string>(&paths[i], 1));
    out.push_back(one ? (*one)[0] : -1);
  }
  return out;
}

size_t textPagesIn(std::string_view pdfText) {
  size_t n = 0;
  // Continues after both newlines, so three in a row count once and four count twice.
  for (size_t at = pdfText.find("\n\n"); at != std::string_view::npos; at = pdfText.find("\n\n", at + 2)) ++n;
  return n;
}

bool isImageExt(std::string_view ext) {
  // The match is exact: the extension needs its dot and lower case.
  return std::find(kImageExts.begin(), kImageExts.end(), ext) != kImageExts.end();
}

bool mayNeedRecognition(std::string_view ext) { return ext == ".pdf" || isImageExt(ext); }

Result<Recognised> recogniseFile(const std::string& path, const OcrGate& gate, const OcrLimits& limits) {
  const std::string ext = platform::extOf(path);
  if (ext == ".pdf") return recognisePdf(path, gate, limits);
  if (isImageExt(ext)) return recogniseImage(path, gate, limits);
  return common::fail("ocr: not a kind that is recognised: " + path);
}

std::string tidyRecognised(std::string_view text) {
  // Characters with their byte ranges, so a space can be judged by both
  // neighbours.
  std::string out;
  out.reserve(text.size());
  size_t lineStart = 0;
  char32_t before = 0;  // last character written on the line, 0 at its start
  for (size_t i = 0; i < text.size();) {
    const common::Decoded d = common::decodeAt(text, i);
    if (d.cp == '\n') {
      while (out.size() > lineStart && out.back() == ' ') out.pop_back();
      // An empty line writes nothing, so the result never holds two newlines in a row and cannot
      // be mistaken for a page end.
      if (out.size() > lineStart) out += '\n';
      lineStart = out.size();
      before = 0;
      i += d.len;
      continue;
    }
    if (d.cp == ' ' || d.cp == '\t' || d.cp == '\r' || d.cp == '\f') {
      // Spaces between two Chinese characters are the engine's, not the page's.
      size_t j = i;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\f')) ++j;
      const char32_t after = j < text.size() ? common::decodeAt(text, j).cp : 0;
      // A run of white space becomes one space, or none at a line's start or end and between two
      // Chinese characters: "中 文  ok" gives "中文 ok".
      if (before != 0 && after != '\n' && after != 0 && !(isCjk(before) && isCjk(after))) out += ' ';
      i = j;
      continue;
    }
    common::appendUtf8(out, d.cp);
    before = d.cp;
    i += d.len;
  }
  while (out.size() > lineStart && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace extract
