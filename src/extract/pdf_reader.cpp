#include "extract/pdf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "common/utf8.h"

namespace extract {
namespace {

// poppler reports every damaged object on stderr, which is the crash log
// of the application; its complaints say nothing our errors do not.
void silencePoppler() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  });
}

// poppler cannot tell a missing file from a damaged one; the system can.
common::Status checkReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return common::fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (dir) return common::fail("read " + path + ": " + std::strerror(EISDIR));
  return {};
}

// The code point starting at s[i], and how many UTF-16 units it takes.
std::pair<char32_t, size_t> codePointAt(const poppler::ustring& s, size_t i) {
  const char32_t u = s[i];
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    return {0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00), 2};
  }
  if (u >= 0xD800 && u <= 0xDFFF) return {common::kReplacement, 1};
  return {u, 1};
}

bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Share of a glyph box's height that lies below the baseline in common
// fonts (0.2 to 0.24 in Latin and CJK fonts alike). The reader gives
// boxes, not origins; lifting the box's lower edge by this share puts
// glyphs of different sizes on one baseline at about the same height.
constexpr double kDescentShare = 0.22;

// The reader gives glyph boxes in a top-left device space: the crop box
// at 72 dpi, turned as the page is displayed. Layout works in user space
// (y upwards), where text on a turned page still runs left to right.
class UserSpace {
 public:
  UserSpace(const poppler::rectf& crop, poppler::page::orientation_enum turn)
      : x1_(crop.x()), y1_(crop.y()), x2_(crop.x() + crop.width()),
        y2_(crop.y() + crop.height()), turn_(turn) {}

  // Sets the run's x, width and y (its estimated baseline) from a device box.
  void place(const poppler::rectf& box, TextRun& r) const {
    const double l = box.x(), t = box.y(), rt = box.x() + box.width(), b = box.y() + box.height();
    double left, right, low, high;  // the box in user space
    switch (turn_) {
      case poppler::page::landscape:  // turned by 90 degrees
        left = x1_ + t, right = x1_ + b, low = y1_ + l, high = y1_ + rt;
        break;
      case poppler::page::upside_down:
        left = x2_ - rt, right = x2_ - l, low = y1_ + t, high = y1_ + b;
        break;
      case poppler::page::seascape:  // turned by 270 degrees
        left = x2_ - b, right = x2_ - t, low = y2_ - rt, high = y2_ - l;
        break;
      default:
        left = x1_ + l, right = x1_ + rt, low = y2_ - b, high = y2_ - t;
        break;
    }
    r.x = left;
    r.width = right - left;
    r.y = low + kDescentShare * (high - low);
  }

 private:
  double x1_, y1_, x2_, y2_;
  poppler::page::orientation_enum turn_;
};

}  // namespace

size_t countTextChars(std::string_view text) {
  size_t n = 0;
  for (const char c : text) n += c != '\n' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

PdfDocument::PdfDocument(std::unique_ptr<poppler::document> doc) : doc_(std::move(doc)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

common::Result<PdfDocument> PdfDocument::open(const std::string& path) {
  silencePoppler();
  if (auto ok = checkReadable(path); !ok) return std::unexpected(ok.error());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return common::fail("malformed pdf");
  // A locked document must not be asked anything else: poppler crashes on it.
  if (doc->is_locked()) return common::fail("encrypted pdf");
  return PdfDocument(std::move(doc));
}

int PdfDocument::pageCount() const { return doc_->pages(); }

std::optional<PdfPage> PdfDocument::page(int number) const {
  if (number < 1 || number > doc_->pages()) return std::nullopt;
  std::unique_ptr<poppler::page> p(doc_->create_page(number - 1));
  if (!p) return std::nullopt;

  PdfPage out;
  out.mediaBoxWidth = p->page_rect(poppler::media_box).width();
  const UserSpace space(p->page_rect(poppler::crop_box), p->orientation());

  const std::vector<poppler::text_box> boxes = p->text_list(poppler::page::text_list_include_font);
  out.runs.reserve(boxes.size() * 6);  // words of about five characters and a space
  for (size_t b = 0; b < boxes.size(); ++b) {
    const poppler::text_box& box = boxes[b];
    const poppler::ustring text = box.text();
    if (text.empty()) continue;
    const double fontSize = box.get_font_size();
    TextRun last;
    char32_t lastCp = 0;
    // One glyph box per code point.
    for (size_t i = 0, glyph = 0; i < text.size(); ++glyph) {
      const auto [cp, units16] = codePointAt(text, i);
      i += units16;
      TextRun r;
      if (cp >= 0x20 && cp != 0x7F) common::appendUtf8(r.text, cp);
      space.place(box.char_bbox(glyph), r);
      r.fontSize = fontSize;
      last = r;
      lastCp = cp;
      if (!r.text.empty()) out.runs.push_back(std::move(r));
    }
    // The reader drops the space glyphs between words and only marks a
    // word as followed by a space. Put back one space run filling the gap
    // to the next word, so that narrow spaces still separate words. The
    // mark comes from the gap alone, so between two digits it is left to
    // the layout, which keeps numbers set digit by digit whole.
    if (!box.has_space_after() || b + 1 >= boxes.size()) continue;
    const poppler::text_box& next = boxes[b + 1];
    const poppler::ustring nextText = next.text();
    if (nextText.empty() || (isAsciiDigit(lastCp) && isAsciiDigit(codePointAt(nextText, 0).first))) continue;
    TextRun nextFirst;
    space.place(next.char_bbox(0), nextFirst);
    TextRun blank;
    blank.text = " ";
    blank.x = last.x + last.width;
    blank.y = last.y;
    blank.width = std::max(0.0, nextFirst.x - blank.x);
    blank.fontSize = fontSize;
    out.runs.push_back(std::move(blank));
  }
  return out;
}

std::optional<GreyImage> PdfDocument::renderGrey(int number, int dpi, int64_t maxPixels) const {
  if (number < 1 || number > doc_->pages() || dpi <= 0) return std::nullopt;
  std::unique_ptr<poppler::page> p(doc_->create_page(number - 1));
  if (!p) return std::nullopt;
  // The size is checked before drawing: a page's box may claim a square mile.
  const poppler::rectf box = p->page_rect(poppler::crop_box);
  const double w = box.width() * dpi / 72.0, h = box.height() * dpi / 72.0;
  if (!(w >= 1 && h >= 1 && w * h <= static_cast<double>(maxPixels))) return std::nullopt;
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(poppler::image::format_gray8);
  poppler::image img = renderer.render_page(p.get(), dpi, dpi);
  if (!img.is_valid() || img.format() != poppler::image::format_gray8 || img.width() <= 0 || img.height() <= 0) {
    return std::nullopt;
  }
  GreyImage out;
  out.width = img.width();
  out.height = img.height();
  out.stride = img.bytes_per_row();
  if (out.stride < out.width) return std::nullopt;
  const char* data = img.const_data();
  out.pixels.assign(data, data + static_cast<size_t>(out.stride) * static_cast<size_t>(out.height));
  return out;
}

std::string PdfDocument::plainText(size_t maxBytes, size_t maxChars,
                                   std::chrono::steady_clock::time_point until) const {
  std::string out;
  size_t chars = 0;
  const int n = doc_->pages();
  for (int i = 0; i < n && out.size() <= maxBytes && chars < maxChars && std::chrono::steady_clock::now() < until;
       ++i) {
    std::unique_ptr<poppler::page> p(doc_->create_page(i));
    if (!p) continue;
    const poppler::byte_array utf8 =
        p->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    out.append(utf8.data(), utf8.size());
    chars += countTextChars(std::string_view(utf8.data(), utf8.size()));
    if (!out.empty() && out.back() != '\n') out += '\n';
  }
  if (out.size() > maxBytes) {
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace extract
