// Text recognition of images: the only place that knows the recognition
// engine (Tesseract) and the image library it reads with (Leptonica).
// Each call sets the engine up afresh; callers run it in a child process.
#pragma once

#include <string>

#include "common/error.h"
#include "extract/pdf_reader.h"

namespace extract {

// Chinese first, then English, as a scan of a Chinese office paper holds.
inline constexpr const char* kOcrLanguages = "chi_sim+eng";
// Images larger than this are not decoded: a small file may claim a huge
// picture.
inline constexpr long long kOcrMaxPixels = 120'000'000;

// The text recognised on a grey image scanned at dpi. Errors:
// "ocr engine: ..." when the engine or its language data cannot be loaded.
common::Result<std::string> recogniseGrey(const GreyImage& image, int dpi);

// How many pages an image file holds: a TIFF may hold many, other kinds
// one. Errors: "image: ..." for a file that is no image the library reads.
common::Result<int> imageFrameCount(const std::string& path);

// The text recognised on one page (from 0) of an image file.
common::Result<std::string> recogniseImageFrame(const std::string& path, int frame);

}  // namespace extract
