#include "extract/decode.h"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/utf8.h"

namespace extract {

class Converter {
 public:
  explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts everything; a byte the converter rejects becomes U+FFFD and is
  // skipped. With held, a sequence cut at the end of in is not converted:
  // *held gets its length.
  std::string run(std::string_view in, size_t* held = nullptr) {
    if (held != nullptr) *held = 0;
    std::string out;
    out.reserve(in.size() * 3 / 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        if (errno == EINVAL && held != nullptr) {
          *held = srcLeft;
          return out;
        }
        // EILSEQ or EINVAL (truncated sequence at the end): skip one byte.
        common::appendUtf8(out, common::kReplacement);
        ++src;
        --srcLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

namespace {

std::string latin1(std::string_view b) {
  std::string out;
  out.reserve(b.size() * 2);
  for (unsigned char c : b) common::appendUtf8(out, c);
  return out;
}

}  // namespace

std::string decodeUtf16Bytes(std::string_view b, bool bigEndian) {
  std::string out;
  out.reserve(b.size() * 3 / 2);
  const size_t units = b.size() / 2;
  auto unitAt = [&](size_t k) -> char32_t {
    auto lo = static_cast<unsigned char>(b[2 * k]);
    auto hi = static_cast<unsigned char>(b[2 * k + 1]);
    if (bigEndian) std::swap(lo, hi);
    return static_cast<char32_t>(lo | (hi << 8));
  };
  for (size_t k = 0; k < units; ++k) {
    char32_t u = unitAt(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      char32_t v = unitAt(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        common::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    common::appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? common::kReplacement : u);
  }
  return out;
}

std::string decodeGbk(std::string_view b) {
  Converter c("GBK");
  if (!c.ok()) return latin1(b);
  return c.run(b);
}

std::string decodeCodePage(std::string_view b, int codePage) {
  if (codePage == 936) return decodeGbk(b);
  std::string name = "CP" + std::to_string(codePage);
  Converter c(name.c_str());
  if (!c.ok()) return latin1(b);
  return c.run(b);
}

namespace {

// The bytes after a UTF-16 byte-order mark decoded, when they start with one.
std::optional<std::string> fromUtf16(std::string_view b) {
  if (b.size() < 2) return std::nullopt;
  auto b0 = static_cast<unsigned char>(b[0]);
  auto b1 = static_cast<unsigned char>(b[1]);
  if (b0 == 0xFF && b1 == 0xFE) return decodeUtf16Bytes(b.substr(2), false);
  if (b0 == 0xFE && b1 == 0xFF) return decodeUtf16Bytes(b.substr(2), true);
  return std::nullopt;
}

bool utf8Bom(std::string_view b) { return b.substr(0, 3) == "\xEF\xBB\xBF"; }

}  // namespace

std::string decodeBytes(std::string_view b) {
  if (auto u = fromUtf16(b)) return std::move(*u);
  if (utf8Bom(b)) b.remove_prefix(3);
  if (common::validUtf8(b)) return std::string(b);
  return decodeGbk(b);
}

std::string decodeBytes(std::string&& b) {
  if (auto u = fromUtf16(b)) return std::move(*u);
  const size_t skip = utf8Bom(b) ? 3 : 0;
  if (!common::validUtf8(std::string_view(b).substr(skip))) {
    return decodeGbk(std::string_view(b).substr(skip));
  }
  b.erase(0, skip);
  return std::move(b);
}

PieceDecoder::PieceDecoder(bool gbk) : mode_(gbk ? Mode::Gbk : Mode::Unknown) {
  if (gbk) gbk_ = std::make_unique<Converter>("GBK");
}

PieceDecoder::~PieceDecoder() = default;

std::string PieceDecoder::feed(std::string_view piece, bool last) {
  if (notUtf8_) return {};
  held_.append(piece);
  std::string_view b = held_;
  std::string out;
  size_t keep = 0;  // bytes at the end of b held for the next piece
  if (mode_ == Mode::Unknown) {
    // The byte-order marks are at most three bytes.
    if (b.size() < 3 && !last) return {};
    const auto b0 = b.size() > 1 ? static_cast<unsigned char>(b[0]) : 0;
    const auto b1 = b.size() > 1 ? static_cast<unsigned char>(b[1]) : 0;
    if (b0 == 0xFF && b1 == 0xFE) {
      mode_ = Mode::Utf16Le;
    } else if (b0 == 0xFE && b1 == 0xFF) {
      mode_ = Mode::Utf16Be;
    } else {
      mode_ = Mode::Utf8;
      if (utf8Bom(b)) b.remove_prefix(3);
    }
    if (mode_ != Mode::Utf8) b.remove_prefix(2);
  }
  switch (mode_) {
    case Mode::Utf8: {
      size_t i = 0;
      while (i < b.size()) {
        if (static_cast<unsigned char>(b[i]) < 0x80) {
          ++i;
          continue;
        }
        const common::Decoded d = common::decodeAt(b, i);
        if (d.valid) {
          i += d.len;
        } else if (!last && b.size() - i < 4) {
          break;  // perhaps a character the next piece completes
        } else {
          notUtf8_ = true;
          held_.clear();
          return {};
        }
      }
      keep = b.size() - i;
      out.assign(b.substr(0, i));
      break;
    }
    case Mode::Utf16Le:
    case Mode::Utf16Be: {
      const bool be = mode_ == Mode::Utf16Be;
      size_t n = last ? b.size() : b.size() & ~size_t{1};
      // A high surrogate at the end waits for the unit that may pair with it.
      if (!last && n >= 2) {
        const auto hi = static_cast<unsigned char>(b[n - (be ? 2 : 1)]);
        if (hi >= 0xD8 && hi <= 0xDB) n -= 2;
      }
      keep = b.size() - n;
      out = decodeUtf16Bytes(b.substr(0, n), be);
      break;
    }
    case Mode::Gbk:
      if (!gbk_->ok()) {
        out = latin1(b);
      } else {
        out = gbk_->run(b, last ? nullptr : &keep);
      }
      break;
    case Mode::Unknown:
      break;
  }
  held_.erase(0, held_.size() - keep);
  return out;
}

}  // namespace extract
