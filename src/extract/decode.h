// Decoding of raw bytes whose encoding is not declared, and the code-page
// decoders that the readers share.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace extract {

class Converter;

// What 8-bit text that is not UTF-8 is read as.
enum class Charset {
  Gb18030,      // simplified Chinese: GBK and its GB18030 extension
  Big5,         // traditional Chinese (code page 950)
  Windows1252,  // Western European, Latin-1 with the 0x80-0x9F punctuation
};

// UTF-16 by its byte-order mark; else UTF-8 (a mark dropped) when the bytes
// are UTF-8, or nearly so: at most one byte that starts no character per
// kUtf8SlackBytes bytes, and at least kUtf8GoodPerBad well-formed multi-byte
// characters for each such byte, every one of which becomes U+FFFD; else
// the charset that bytesCharset names. NUL characters come out as blanks:
// the index takes a NUL for the end of the text. Never fails.
std::string decodeBytes(std::string_view b);
// The same, taking the bytes: UTF-8, the usual case, is returned in the
// same buffer, so that a file's text is held once.
std::string decodeBytes(std::string&& b);

inline constexpr size_t kUtf8SlackBytes = 256;
inline constexpr size_t kUtf8GoodPerBad = 4;

// The charset of bytes that are not UTF-8, judged from at most
// kCharsetSample bytes from the first one above 0x7F:
// - bytes that do not read as GB18030: Windows-1252 if most of those above
//   0x7F stand alone between ASCII ones, as accented letters do, else
//   GB18030, damaged;
// - runs of Chinese characters all in the rows of GB2312, or with one that
//   Big5 lacks: GB18030;
// - accented letters (one or two in a row) in bytes that are not mostly
//   words, as between the controls of a binary file: GB18030;
// - else the charset detector decides: Big5 if it is sure of it and the
//   bytes read as Big5; Windows-1252 if it rates that above GB18030 and
//   either is sure or the bytes mostly stand alone; else GB18030.
// A short Chinese text, which the detector cannot rate, stays GB18030.
Charset bytesCharset(std::string_view b);
inline constexpr size_t kCharsetSample = 4096;

// The bytes in charset, with bytes that form no character as U+FFFD.
std::string decodeCharset(std::string_view b, Charset charset);

// decodeBytes over bytes that arrive in pieces, each decoded as it comes
// with a character cut at its end held for the next. The first bytes tell
// UTF-16 by its byte-order mark; else the bytes are taken as UTF-8 until
// they are not even nearly so, which the last piece may be the first to
// show: notUtf8() turns true, the text given so far is void, and the caller
// starts over with PieceDecoder(charset()), the choice decodeBytes makes
// for the same bytes.
class PieceDecoder {
 public:
  PieceDecoder();
  explicit PieceDecoder(Charset charset);
  ~PieceDecoder();
  PieceDecoder(const PieceDecoder&) = delete;
  PieceDecoder& operator=(const PieceDecoder&) = delete;

  // The text of the bytes so far; last: no bytes follow piece.
  std::string feed(std::string_view piece, bool last);
  bool notUtf8() const { return notUtf8_; }
  // The charset to start over with once notUtf8().
  Charset charset() const { return charset_; }

 private:
  enum class Mode { Unknown, Utf8, Utf16Le, Utf16Be, Bytes };
  std::string feedUtf8(std::string_view b, bool last, size_t& keep);

  Mode mode_;
  Charset charset_ = Charset::Gb18030;
  std::string held_;  // bytes of a character cut at the end of a piece
  std::unique_ptr<Converter> conv_;
  bool notUtf8_ = false;
  bool markChecked_ = false;  // a UTF-8 mark before 8-bit text is dropped
  // While reading UTF-8: the counts that decide it, and the bytes that
  // bytesCharset would judge.
  size_t bytes_ = 0, bad_ = 0, good_ = 0;
  std::string sample_;
};

// UTF-16 code units from bytes (a final odd byte is dropped); surrogate
// pairs join, unpaired surrogates become U+FFFD.
std::string decodeUtf16Bytes(std::string_view b, bool bigEndian);

// GBK (code page 936). Bytes that form no GBK character become U+FFFD.
std::string decodeGbk(std::string_view b);

// A Windows code page: 936 through GBK, others through the system's
// converter when it knows "CPn", else Latin-1.
std::string decodeCodePage(std::string_view b, int codePage);

}  // namespace extract
