#include "extract/ocr_engine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <memory>

// The engine's OpenMP runtime, when the engine was built with it: weak, so
// a build of the engine without it leaves this null.
extern "C" void omp_set_max_active_levels(int levels) __attribute__((weak));

namespace extract {
namespace {

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Scans without a resolution in the file are taken as scanned at this.
constexpr int kAssumedDpi = 300;

class Engine {
 public:
  ~Engine() { api_.End(); }

  common::Status init() {
    // One thread: recognition is background work. The engine's parallel
    // loops spin their threads while they wait, which took three times the
    // processor time of one thread for the same page.
    if (omp_set_max_active_levels != nullptr) omp_set_max_active_levels(0);
    // The engine's notes go to stderr, which is the program's crash log.
    setMsgSeverity(L_SEVERITY_NONE);
    if (api_.Init(nullptr, kOcrLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
      return common::fail(std::string("ocr engine: cannot load the language data ") + kOcrLanguages);
    }
    api_.SetVariable("debug_file", "/dev/null");
    // A page of a scanned letter or contract is one block of text.
    api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    // Sauvola's local thresholds: more of a Chinese page's characters came
    // out right (97 % of four-character runs against 94 %) on 300 dpi scans.
    api_.SetVariable("thresholding_method", "2");
    return {};
  }

  std::string text() {
    std::unique_ptr<char[]> t(api_.GetUTF8Text());
    return t ? std::string(t.get()) : std::string();
  }

  tesseract::TessBaseAPI& api() { return api_; }

 private:
  tesseract::TessBaseAPI api_;
};

bool isTiff(const std::string& path) {
  l_int32 format = 0;
  return findFileFormat(path.c_str(), &format) == 0 && L_FORMAT_IS_TIFF(format);
}

}  // namespace

common::Result<std::string> recogniseGrey(const GreyImage& image, int dpi) {
  if (image.width <= 0 || image.height <= 0 || image.stride < image.width ||
      image.pixels.size() < static_cast<size_t>(image.stride) * static_cast<size_t>(image.height)) {
    return common::fail("ocr engine: empty image");
  }
  Engine engine;
  if (auto s = engine.init(); !s) return std::unexpected(s.error());
  engine.api().SetImage(image.pixels.data(), image.width, image.height, 1, image.stride);
  engine.api().SetSourceResolution(dpi);
  return engine.text();
}

common::Result<int> imageFrameCount(const std::string& path) {
  setMsgSeverity(L_SEVERITY_NONE);
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    return common::fail("image: unreadable " + path);
  }
  if (!L_FORMAT_IS_TIFF(format)) return 1;
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "rb"));
  l_int32 n = 0;
  if (!f || tiffGetCount(f.get(), &n) != 0 || n < 1) return common::fail("image: unreadable tiff " + path);
  return static_cast<int>(n);
}

common::Result<std::string> recogniseImageFrame(const std::string& path, int frame) {
  setMsgSeverity(L_SEVERITY_NONE);
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    return common::fail("image: unreadable " + path);
  }
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kOcrMaxPixels) {
    return common::fail("image: too large to read " + path);
  }
  PixPtr pix(isTiff(path) ? pixReadTiff(path.c_str(), frame) : (frame == 0 ? pixRead(path.c_str()) : nullptr));
  if (!pix) return common::fail("image: cannot decode page " + std::to_string(frame + 1) + " of " + path);
  Engine engine;
  if (auto s = engine.init(); !s) return std::unexpected(s.error());
  engine.api().SetImage(pix.get());
  const l_int32 dpi = pixGetXRes(pix.get());
  engine.api().SetSourceResolution(dpi >= 70 && dpi <= 2400 ? dpi : kAssumedDpi);
  return engine.text();
}

}  // namespace extract
