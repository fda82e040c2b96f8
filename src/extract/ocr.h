// Scanned pages and images made searchable: a file's text with each page
// that shows (almost) no text replaced by the text recognised on its
// picture. Every page is drawn and recognised in a child process of its
// own at the lowest priority, held to a memory budget and a time limit, so
// a fault or a runaway page fails that page only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace extract {

inline constexpr int kOcrMaxPages = 200;       // pages recognised per file at most
inline constexpr int kOcrPageSeconds = 60;     // a page taking longer is skipped
inline constexpr int64_t kOcrMemoryBudget = int64_t{1} << 30;
inline constexpr int kOcrDpi = 300;
inline constexpr size_t kScanPageChars = 16;   // a PDF page showing fewer is a scan (a scanner's page number)

// The first line of a recognised file's text in the preview.
inline constexpr std::string_view kRecognisedNote = "（以下文字由图像识别得到，可能有误）";

// Image kinds whose text comes only from recognition.
bool isImageExt(std::string_view ext);
// Kinds recognition looks at: images and PDFs.
bool mayNeedRecognition(std::string_view ext);

struct OcrLimits {
  int maxPages = kOcrMaxPages;
  int pageSeconds = kOcrPageSeconds;
  int64_t memoryBudget = kOcrMemoryBudget;
};

struct Recognised {
  std::string text;          // the whole file's text, scanned pages recognised
  int scanned = 0;           // pages that needed recognition
  int recognised = 0;        // of those, pages recognised
  std::vector<std::string> skipped;  // "page N: reason", one per page left out
};

// Called before each page; true stops: the file fails with "stopped".
// It may block (a pause) until recognition may go on.
using OcrGate = std::function<bool()>;

// Recognises the scanned pages of a PDF or the pages of an image. A PDF
// without scanned pages gives scanned = 0 and its text as the reader gives
// it. Errors: the PDF reader's ("pdf: ..."), "image: ...", "ocr engine:
// ..." when no page could be recognised because the engine is missing,
// "stopped". A stop flag set on the calling thread's platform::StopScope
// kills a page's child at once.
common::Result<Recognised> recogniseFile(const std::string& path, const OcrGate& gate = {},
                                         const OcrLimits& limits = {});

// How many pages each PDF has (-1 when it cannot be opened), opened in a
// child process as the readers do; one child for all of them, since a
// child's start costs more than opening a document: a list whose child
// fails is counted one file to a child.
std::vector<int> pdfPageCounts(const std::vector<std::string>& paths);

// How many pages of a PDF the index's text (pdfText) holds: each page
// with text ends in an empty line. A document whose page count is no more
// than this has no page for recognition, and need not be read again.
size_t textPagesIn(std::string_view pdfText);

// Recognised text made ready for the index: spaces the engine puts
// between Chinese characters dropped, empty lines and trailing spaces
// removed.
std::string tidyRecognised(std::string_view text);

}  // namespace extract
