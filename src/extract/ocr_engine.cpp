#include "extract/ocr_engine.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/capi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace extract {
namespace {

// The engine and its image library are loaded only inside the child that
// recognises a page: linked into the program they brought some thirty
// libraries (network, Kerberos, TLS) and 7 MB of memory to every process,
// and every child they were not needed in. Only their C interfaces are used,
// so their sonames are the whole contract.
constexpr const char* kEngineLibrary = "libtesseract.so.5";
constexpr const char* kImageLibrary = "liblept.so.5";

// Scans without a resolution in the file are taken as scanned at this.
constexpr int kAssumedDpi = 300;

struct LibraryClose {
  void operator()(void* h) const { ::dlclose(h); }
};
using Library = std::unique_ptr<void, LibraryClose>;

template <class Fn>
bool bind(void* lib, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(::dlsym(lib, name));
  return fn != nullptr;
}

std::string loadError(const char* what) {
  const char* why = ::dlerror();
  return std::string("ocr engine: cannot load ") + what + (why ? std::string(": ") + why : std::string());
}

// The functions of both libraries this file calls, bound by name.
struct Api {
  Library engine, image;
  decltype(&TessBaseAPICreate) create = nullptr;
  decltype(&TessBaseAPIInit2) init = nullptr;
  decltype(&TessBaseAPISetVariable) setVariable = nullptr;
  decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
  decltype(&TessBaseAPISetImage) setImage = nullptr;
  decltype(&TessBaseAPISetImage2) setPix = nullptr;
  decltype(&TessBaseAPISetSourceResolution) setResolution = nullptr;
  decltype(&TessBaseAPIGetUTF8Text) text = nullptr;
  decltype(&TessDeleteText) deleteText = nullptr;
  decltype(&TessBaseAPIEnd) end = nullptr;
  decltype(&TessBaseAPIDelete) destroy = nullptr;
  decltype(&::pixRead) readPix = nullptr;
  decltype(&::pixReadTiff) readTiffPage = nullptr;
  decltype(&::pixReadHeader) readHeader = nullptr;
  decltype(&::findFileFormat) fileFormat = nullptr;
  decltype(&::tiffGetCount) tiffPages = nullptr;
  decltype(&::pixDestroy) destroyPix = nullptr;
  decltype(&::pixGetXRes) xResolution = nullptr;
  decltype(&::setMsgSeverity) setSeverity = nullptr;

  static common::Result<std::unique_ptr<Api>> load(bool withEngine) {
    auto a = std::make_unique<Api>();
    a->image.reset(::dlopen(kImageLibrary, RTLD_NOW | RTLD_LOCAL));
    if (!a->image) return common::fail(loadError(kImageLibrary));
    void* im = a->image.get();
    if (!(bind(im, "pixRead", a->readPix) && bind(im, "pixReadTiff", a->readTiffPage) &&
          bind(im, "pixReadHeader", a->readHeader) && bind(im, "findFileFormat", a->fileFormat) &&
          bind(im, "tiffGetCount", a->tiffPages) && bind(im, "pixDestroy", a->destroyPix) &&
          bind(im, "pixGetXRes", a->xResolution) && bind(im, "setMsgSeverity", a->setSeverity))) {
      return common::fail(loadError(kImageLibrary));
    }
    // Its notes go to stderr, which is the program's crash log.
    a->setSeverity(L_SEVERITY_NONE);
    if (!withEngine) return a;
    // One thread: recognition is background work. The engine's parallel
    // loops spin their threads while they wait, which took three times the
    // processor time of one thread for the same page. Its OpenMP runtime
    // reads these when it is loaded, here, in the child.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    a->engine.reset(::dlopen(kEngineLibrary, RTLD_NOW | RTLD_LOCAL));
    if (!a->engine) return common::fail(loadError(kEngineLibrary));
    void* en = a->engine.get();
    if (!(bind(en, "TessBaseAPICreate", a->create) && bind(en, "TessBaseAPIInit2", a->init) &&
          bind(en, "TessBaseAPISetVariable", a->setVariable) &&
          bind(en, "TessBaseAPISetPageSegMode", a->setPageSegMode) && bind(en, "TessBaseAPISetImage", a->setImage) &&
          bind(en, "TessBaseAPISetImage2", a->setPix) &&
          bind(en, "TessBaseAPISetSourceResolution", a->setResolution) &&
          bind(en, "TessBaseAPIGetUTF8Text", a->text) && bind(en, "TessDeleteText", a->deleteText) &&
          bind(en, "TessBaseAPIEnd", a->end) && bind(en, "TessBaseAPIDelete", a->destroy))) {
      return common::fail(loadError(kEngineLibrary));
    }
    // A runtime loaded before (by another library) has read its settings
    // already: no nested parallel region is active then either.
    using SetLevels = void (*)(int);
    if (auto levels = reinterpret_cast<SetLevels>(::dlsym(en, "omp_set_max_active_levels"))) levels(0);
    return a;
  }
};

struct PixFree {
  const Api* api;
  void operator()(PIX* p) const { api->destroyPix(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

class Engine {
 public:
  explicit Engine(const Api& api) : api_(api), handle_(api.create()) {}
  ~Engine() {
    if (!handle_) return;
    api_.end(handle_);
    api_.destroy(handle_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  common::Status init() {
    if (!handle_ || api_.init(handle_, nullptr, kOcrLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
      return common::fail(std::string("ocr engine: cannot load the language data ") + kOcrLanguages);
    }
    api_.setVariable(handle_, "debug_file", "/dev/null");
    // A page of a scanned letter or contract is one block of text.
    api_.setPageSegMode(handle_, tesseract::PSM_SINGLE_BLOCK);
    // Sauvola's local thresholds: more of a Chinese page's characters came
    // out right (97 % of four-character runs against 94 %) on 300 dpi scans.
    api_.setVariable(handle_, "thresholding_method", "2");
    return {};
  }

  TessBaseAPI* handle() { return handle_; }

  std::string text() {
    char* t = api_.text(handle_);
    std::string out = t ? std::string(t) : std::string();
    if (t) api_.deleteText(t);
    return out;
  }

 private:
  const Api& api_;
  TessBaseAPI* handle_;
};

common::Status readableHeader(const Api& api, const std::string& path, l_int32& format, long long& pixels) {
  l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (api.readHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    return common::fail("image: unreadable " + path);
  }
  pixels = static_cast<long long>(w) * h;
  if (w <= 0 || h <= 0) return common::fail("image: unreadable " + path);
  return {};
}

}  // namespace

common::Result<std::string> recogniseGrey(const GreyImage& image, int dpi) {
  if (image.width <= 0 || image.height <= 0 || image.stride < image.width ||
      image.pixels.size() < static_cast<size_t>(image.stride) * static_cast<size_t>(image.height)) {
    return common::fail("ocr engine: empty image");
  }
  auto api = Api::load(true);
  if (!api) return std::unexpected(api.error());
  Engine engine(**api);
  if (auto s = engine.init(); !s) return std::unexpected(s.error());
  (*api)->setImage(engine.handle(), image.pixels.data(), image.width, image.height, 1, image.stride);
  (*api)->setResolution(engine.handle(), dpi);
  return engine.text();
}

common::Result<int> imageFrameCount(const std::string& path) {
  auto api = Api::load(false);
  if (!api) return std::unexpected(api.error());
  l_int32 format = 0;
  long long pixels = 0;
  if (auto s = readableHeader(**api, path, format, pixels); !s) return std::unexpected(s.error());
  if (!L_FORMAT_IS_TIFF(format)) return 1;
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "rb"));
  l_int32 n = 0;
  if (!f || (*api)->tiffPages(f.get(), &n) != 0 || n < 1) return common::fail("image: unreadable tiff " + path);
  return static_cast<int>(n);
}

common::Result<std::string> recogniseImageFrame(const std::string& path, int frame) {
  auto api = Api::load(true);
  if (!api) return std::unexpected(api.error());
  const Api& a = **api;
  l_int32 format = 0;
  long long pixels = 0;
  if (auto s = readableHeader(a, path, format, pixels); !s) return std::unexpected(s.error());
  if (pixels > kOcrMaxPixels) return common::fail("image: too large to read " + path);
  PixPtr pix(L_FORMAT_IS_TIFF(format) ? a.readTiffPage(path.c_str(), frame)
                                      : (frame == 0 ? a.readPix(path.c_str()) : nullptr),
             PixFree{&a});
  if (!pix) return common::fail("image: cannot decode page " + std::to_string(frame + 1) + " of " + path);
  Engine engine(a);
  if (auto s = engine.init(); !s) return std::unexpected(s.error());
  a.setPix(engine.handle(), pix.get());
  const l_int32 dpi = a.xResolution(pix.get());
  a.setResolution(engine.handle(), dpi >= 70 && dpi <= 2400 ? dpi : kAssumedDpi);
  return engine.text();
}

}  // namespace extract
