// The PDF reader: pages and their positioned single-character text runs,
// and the document's plain text. The only place that knows poppler.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "extract/pdf_layout.h"

namespace poppler {
class document;
}

namespace extract {

struct PdfPage {
  double mediaBoxWidth = 0;  // the page's MediaBox (inherited when the page has none)
  std::vector<TextRun> runs;  // one per shown character, in the reader's order
};

// The characters of UTF-8 text other than line breaks: those that stay
// when line breaks are joined, counted to stop reading at a text cap.
size_t countTextChars(std::string_view text);

// A page drawn in shades of grey, one byte a pixel, rows stride bytes apart.
struct GreyImage {
  int width = 0, height = 0, stride = 0;
  std::vector<unsigned char> pixels;
};

class PdfDocument {
 public:
  // Opens without a password. Errors: "open PATH: reason" when the file
  // cannot be opened, "malformed pdf", "encrypted pdf".
  static common::Result<PdfDocument> open(const std::string& path);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  int pageCount() const;

  // The page with this number (from 1); nullopt when it cannot be loaded.
  std::optional<PdfPage> page(int number) const;

  // The page with this number (from 1) drawn at dpi in grey; nullopt when
  // it cannot be loaded or drawn, or would take more than maxPixels.
  std::optional<GreyImage> renderGrey(int number, int dpi, int64_t maxPixels) const;

  // The plain text of every page in reading order, pages separated by a
  // line break, cut to at most maxBytes (at a character boundary). No page
  // is read once the text holds maxChars characters besides line breaks,
  // nor after until.
  std::string plainText(size_t maxBytes, size_t maxChars = SIZE_MAX,
                        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) const;

 private:
  explicit PdfDocument(std::unique_ptr<poppler::document> doc);
  std::unique_ptr<poppler::document> doc_;
};

}  // namespace extract
