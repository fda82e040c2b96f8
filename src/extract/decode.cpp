#include "extract/decode.h"

#include <iconv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
  // skipped, and counted in *rejected. With held, a sequence cut at the end
  // of in is not converted: *held gets its length.
  std::string run(std::string_view in, size_t* held = nullptr, size_t* rejected = nullptr) {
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
        if (rejected != nullptr) ++*rejected;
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

// SQLite's text functions, the full-text tokenizers among them, end a text
// at its first NUL: what follows one would never be found.
void blankNuls(std::string& s) {
  char* p = s.data();
  char* const end = p + s.size();
  while (p != end) {
    p = static_cast<char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    *p++ = ' ';
  }
}

size_t firstHigh(std::string_view b) {
  for (size_t i = 0; i < b.size(); ++i) {
    if (static_cast<unsigned char>(b[i]) >= 0x80) return i;
  }
  return b.size();
}

struct Utf8Counts {
  size_t bad = 0;   // bytes that start no character
  size_t good = 0;  // well-formed characters of two bytes or more
};

bool asciiWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return (w & 0x8080808080808080u) == 0;
}

bool cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed character of two bytes or more at b[i],
// as common::decodeAt takes it, or 0.
size_t multiByteAt(std::string_view b, size_t i) {
  const size_t left = b.size() - i;
  const auto c0 = static_cast<unsigned char>(b[i]);
  const auto c1 = left > 1 ? static_cast<unsigned char>(b[i + 1]) : 0;
  if (c0 >= 0xE1 && c0 <= 0xEC && left >= 3) {  // most of the BMP, CJK among it
    return cont(c1) && cont(static_cast<unsigned char>(b[i + 2])) ? 3 : 0;
  }
  if (c0 >= 0xC2 && c0 <= 0xDF) return cont(c1) ? 2 : 0;
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (left < 3 || !cont(c1) || !cont(static_cast<unsigned char>(b[i + 2]))) return 0;
    if ((c0 == 0xE0 && c1 < 0xA0) || (c0 == 0xED && c1 >= 0xA0)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (left < 4 || !cont(c1) || !cont(static_cast<unsigned char>(b[i + 2])) ||
        !cont(static_cast<unsigned char>(b[i + 3]))) {
      return 0;
    }
    if ((c0 == 0xF0 && c1 < 0x90) || (c0 == 0xF4 && c1 >= 0x90)) return 0;  // overlong, past U+10FFFF
    return 4;
  }
  return 0;
}

// Walks b as UTF-8 from its start, counting into c, and returns where it
// stopped: at the end; or, unless last, before a character the end of b
// may have cut; or once more than maxBad bytes start no character. With
// out, the bytes walked are appended, each byte that starts no character
// as U+FFFD.
size_t walkUtf8(std::string_view b, bool last, Utf8Counts& c, std::string* out,
                size_t maxBad = SIZE_MAX) {
  const size_t n = b.size();
  size_t i = 0;
  size_t copied = 0;  // bytes before this are in out
  while (i < n) {
    if (static_cast<unsigned char>(b[i]) < 0x80) {
      i += n - i >= 8 && asciiWord(b.data() + i) ? 8 : 1;
      continue;
    }
    if (!last && n - i < 4) break;
    if (const size_t len = multiByteAt(b, i)) {
      ++c.good;
      i += len;
      continue;
    }
    if (++c.bad > maxBad) return i;
    if (out != nullptr) {
      out->append(b.substr(copied, i - copied));
      common::appendUtf8(*out, common::kReplacement);
    }
    copied = ++i;
  }
  if (out != nullptr) out->append(b.substr(copied, i - copied));
  return i;
}

// Few bytes that are not UTF-8 among many characters that are: a text
// damaged in places, not one in another charset. Text in an 8-bit charset
// gives bad bytes by the dozen and well-formed sequences only by chance.
bool mostlyUtf8(size_t bad, size_t good, size_t bytes) {
  return bad * kUtf8SlackBytes <= bytes && good >= kUtf8GoodPerBad * bad;
}

// How the 8-bit bytes of a sample lie.
struct Shape {
  size_t high = 0;      // bytes above 0x7F
  size_t lone = 0;      // of them, those with ASCII or nothing on both sides
  size_t longestRun = 0;  // the most of them in a row
  size_t plain = 0;     // ASCII letters, digits, blanks and common punctuation
  size_t pairs = 0;     // two-byte GB18030 characters
  size_t gb2312 = 0;    // of them, those in the rows of GB2312 (both bytes 0xA1-0xFE)
  size_t notBig5 = 0;   // of them, those no Big5 character has: GBK's additions
  size_t broken = 0;    // bytes that start no GB18030 character
};

// cut: s ends where the sample was cut, not where the text ends, so a
// character begun at its end is not counted broken.
Shape shapeOf(std::string_view s, bool cut) {
  Shape sh;
  const size_t n = s.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    if (const unsigned char c = at(i); c < 0x80) {
      run = 0;
      const bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      if (alnum || (c != 0 && std::strchr(" \t\r\n.,;:'\"-()!?/", c) != nullptr)) ++sh.plain;
      continue;
    }
    ++sh.high;
    sh.longestRun = std::max(sh.longestRun, ++run);
    if ((i == 0 || at(i - 1) < 0x80) && (i + 1 == n || at(i + 1) < 0x80)) ++sh.lone;
  }
  for (size_t i = 0; i < n;) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c != 0x80 && c != 0xFF) {
      if (i + 1 == n) {
        if (!cut) ++sh.broken;
        break;
      }
      const unsigned char t = at(i + 1);
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
        ++sh.pairs;
        if (c >= 0xA1 && t >= 0xA1) ++sh.gb2312;
        if (c < 0xA1 || c > 0xF9 || (t >= 0x80 && t <= 0xA0)) ++sh.notBig5;
        i += 2;
        continue;
      }
      if (t >= 0x30 && t <= 0x39) {
        if (i + 3 >= n && cut) break;
        if (i + 3 < n && at(i + 2) >= 0x81 && at(i + 2) <= 0xFE && at(i + 3) >= 0x30 && at(i + 3) <= 0x39) {
          i += 4;
          continue;
        }
      }
    }
    ++sh.broken;
    ++i;
  }
  return sh;
}

struct DetectorClose {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// The charset detector's confidence, 0 to 100, in the three charsets.
struct Scores {
  int gb = 0, big5 = 0, western = 0;
};

Scores detectorScores(std::string_view s) {
  // One detector per thread: opening one costs as much as a short look.
  thread_local const std::unique_ptr<UCharsetDetector, DetectorClose> detector = [] {
    UErrorCode e = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorClose> d(ucsdet_open(&e));
    if (U_FAILURE(e)) d.reset();
    return d;
  }();
  Scores sc;
  if (!detector) return sc;
  UErrorCode e = U_ZERO_ERROR;
  ucsdet_setText(detector.get(), s.data(), static_cast<int32_t>(s.size()), &e);
  int32_t n = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &n, &e);
  if (U_FAILURE(e) || matches == nullptr) return sc;
  for (int32_t k = 0; k < n; ++k) {
    UErrorCode ek = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[k], &ek);
    const int conf = ucsdet_getConfidence(matches[k], &ek);
    if (U_FAILURE(ek) || name == nullptr) continue;
    const std::string_view nm(name);
    int* slot = nm == "GB18030"                               ? &sc.gb
                : nm == "Big5"                                ? &sc.big5
                : nm == "ISO-8859-1" || nm == "windows-1252" ? &sc.western
                                                              : nullptr;
    if (slot != nullptr) *slot = std::max(*slot, conf);
  }
  return sc;
}

// The detector reads about a microsecond a byte: it gets the start of the
// sample, ended after a byte no Chinese character ends with.
constexpr size_t kDetectorBytes = 512;
std::string_view detectorLook(std::string_view s) {
  if (s.size() <= kDetectorBytes) return s;
  for (size_t k = kDetectorBytes; k > kDetectorBytes - 64; --k) {
    if (static_cast<unsigned char>(s[k - 1]) < 0x40) return s.substr(0, k);
  }
  return s.substr(0, kDetectorBytes);
}

// The detector's confidence that it takes for sure.
constexpr int kSure = 50;

const char* converterName(Charset c) { return c == Charset::Big5 ? "CP950" : "GB18030"; }

bool readsAs(Charset c, std::string_view s, bool cut) {
  Converter conv(converterName(c));
  if (!conv.ok()) return false;
  size_t held = 0, rejected = 0;
  (void)conv.run(s, cut ? &held : nullptr, &rejected);
  return rejected == 0;
}

Charset sampleCharset(std::string_view s) {
  const bool cut = s.size() == kCharsetSample;
  const Shape sh = shapeOf(s, cut);
  const bool lone = sh.lone * 2 >= sh.high;  // as accented letters among ASCII
  if (sh.high == 0) return Charset::Gb18030;
  // Not GB18030 throughout: damaged Chinese text, or a Western one. Big5
  // reads as GB18030 too, if wrongly.
  if (sh.broken > 0) return lone ? Charset::Windows1252 : Charset::Gb18030;
  // Chinese text has runs of characters, Western text accented letters one
  // or two in a row. Simplified Chinese keeps to the GB2312 rows, and a
  // character of GBK's additions rules Big5 out: either is read with no
  // more ado.
  const bool western = lone || sh.longestRun <= 2;
  if (!western && (sh.gb2312 == sh.pairs || sh.notBig5 > 0)) return Charset::Gb18030;
  // Western text is words: a few accented letters among ASCII letters,
  // digits, blanks and common punctuation. Not so the bytes between the
  // controls of a binary file, which the strings pass decodes in their
  // thousands and the detector would take a while over.
  if (western && (sh.high * 4 > s.size() || sh.plain * 10 < (s.size() - sh.high) * 9)) {
    return Charset::Gb18030;
  }
  // The detector rates ten Chinese characters or fewer low whatever their
  // charset, so a short text stays GB18030 unless it looks Western and the
  // detector agrees.
  const Scores sc = detectorScores(detectorLook(s));
  if (sc.big5 >= kSure && sc.big5 > sc.gb && sc.big5 >= sc.western && readsAs(Charset::Big5, s, cut)) {
    return Charset::Big5;
  }
  if (sc.western > sc.gb && (lone || sc.western >= kSure)) return Charset::Windows1252;
  return Charset::Gb18030;
}

std::string windows1252(std::string_view b) {
  // 0x80-0x9F; the five bytes the code page leaves open stay C1 controls.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(b.size() + b.size() / 4);
  for (unsigned char c : b) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      common::appendUtf8(out, c < 0xA0 ? kHigh[c - 0x80] : c);
    }
  }
  return out;
}

// The bytes, after any mark, of a text that is not UTF-8 throughout; c
// counted up to the first bad byte past the most that mostlyUtf8 allows.
std::string decodeNotUtf8(std::string_view b, const Utf8Counts& c) {
  std::string out;
  if (mostlyUtf8(c.bad, c.good, b.size())) {
    Utf8Counts again;
    out.reserve(b.size() + 2 * c.bad);
    walkUtf8(b, true, again, &out);
  } else {
    out = decodeCharset(b, bytesCharset(b));
  }
  blankNuls(out);
  return out;
}

}  // namespace

Charset bytesCharset(std::string_view b) {
  const size_t first = firstHigh(b);
  return sampleCharset(b.substr(first, kCharsetSample));
}

std::string decodeCharset(std::string_view b, Charset charset) {
  if (charset == Charset::Windows1252) return windows1252(b);
  Converter c(converterName(charset));
  if (!c.ok()) return latin1(b);
  return c.run(b);
}

std::string decodeBytes(std::string_view b) {
  if (auto u = fromUtf16(b)) {
    blankNuls(*u);
    return std::move(*u);
  }
  if (utf8Bom(b)) b.remove_prefix(3);
  Utf8Counts c;
  walkUtf8(b, true, c, nullptr, b.size() / kUtf8SlackBytes);
  if (c.bad > 0) return decodeNotUtf8(b, c);
  std::string out(b);
  blankNuls(out);
  return out;
}

std::string decodeBytes(std::string&& b) {
  if (auto u = fromUtf16(b)) {
    blankNuls(*u);
    return std::move(*u);
  }
  const size_t skip = utf8Bom(b) ? 3 : 0;
  const std::string_view v = std::string_view(b).substr(skip);
  Utf8Counts c;
  walkUtf8(v, true, c, nullptr, v.size() / kUtf8SlackBytes);
  if (c.bad > 0) return decodeNotUtf8(v, c);
  b.erase(0, skip);
  blankNuls(b);
  return std::move(b);
}

PieceDecoder::PieceDecoder() : mode_(Mode::Unknown) {}

PieceDecoder::PieceDecoder(Charset charset) : mode_(Mode::Bytes), charset_(charset) {
  if (charset != Charset::Windows1252) conv_ = std::make_unique<Converter>(converterName(charset));
}

PieceDecoder::~PieceDecoder() = default;

std::string PieceDecoder::feedUtf8(std::string_view b, bool last, size_t& keep) {
  std::string out;
  Utf8Counts c;
  const size_t end = walkUtf8(b, last, c, &out);
  keep = b.size() - end;
  // What bytesCharset would look at: the bytes from the first above 0x7F.
  if (sample_.size() < kCharsetSample) {
    std::string_view walked = b.substr(0, end);
    if (sample_.empty()) walked.remove_prefix(firstHigh(walked));
    sample_.append(walked.substr(0, kCharsetSample - sample_.size()));
  }
  bytes_ += end;
  bad_ += c.bad;
  good_ += c.good;
  if (last && bad_ > 0 && !mostlyUtf8(bad_, good_, bytes_)) {
    notUtf8_ = true;
    charset_ = sampleCharset(sample_);
    return {};
  }
  blankNuls(out);
  return out;
}

std::string PieceDecoder::feed(std::string_view piece, bool last) {
  if (notUtf8_) return {};
  held_.append(piece);
  std::string_view b = held_;
  std::string out;
  size_t keep = 0;  // bytes at the end of b held for the next piece
  if (mode_ == Mode::Unknown || (mode_ == Mode::Bytes && !markChecked_)) {
    // The byte-order marks are at most three bytes.
    if (b.size() < 3 && !last) return {};
    markChecked_ = true;
    const auto b0 = b.size() > 1 ? static_cast<unsigned char>(b[0]) : 0;
    const auto b1 = b.size() > 1 ? static_cast<unsigned char>(b[1]) : 0;
    if (mode_ == Mode::Bytes) {
      if (utf8Bom(b)) b.remove_prefix(3);
    } else if (b0 == 0xFF && b1 == 0xFE) {
      mode_ = Mode::Utf16Le;
      b.remove_prefix(2);
    } else if (b0 == 0xFE && b1 == 0xFF) {
      mode_ = Mode::Utf16Be;
      b.remove_prefix(2);
    } else {
      mode_ = Mode::Utf8;
      if (utf8Bom(b)) b.remove_prefix(3);
    }
  }
  switch (mode_) {
    case Mode::Utf8:
      out = feedUtf8(b, last, keep);
      if (notUtf8_) {
        held_.clear();
        return {};
      }
      break;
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
      blankNuls(out);
      break;
    }
    case Mode::Bytes:
      if (conv_ == nullptr) {
        out = windows1252(b);
      } else if (!conv_->ok()) {
        out = latin1(b);
      } else {
        out = conv_->run(b, last ? nullptr : &keep);
      }
      blankNuls(out);
      break;
    case Mode::Unknown:
      break;
  }
  held_.erase(0, held_.size() - keep);
  return out;
}

}  // namespace extract
