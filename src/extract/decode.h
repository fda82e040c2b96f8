// Decoding of raw bytes whose encoding is not declared, and the code-page
// decoders that the readers share.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace extract {

class Converter;

// BOM-led UTF-16, UTF-8 (BOM dropped), else GBK. Never fails.
std::string decodeBytes(std::string_view b);
// The same, taking the bytes: UTF-8, the usual case, is returned in the
// same buffer, so that a file's text is held once.
std::string decodeBytes(std::string&& b);

// decodeBytes over bytes that arrive in pieces, each decoded as it comes
// with a character cut at its end held for the next. The first bytes tell
// UTF-16 by its byte-order mark; else the bytes are taken as UTF-8 until a
// piece shows they are not: notUtf8() turns true, and the caller starts
// over with a decoder made for GBK, the choice decodeBytes makes for bytes
// that are not all UTF-8.
class PieceDecoder {
 public:
  explicit PieceDecoder(bool gbk = false);
  ~PieceDecoder();
  PieceDecoder(const PieceDecoder&) = delete;
  PieceDecoder& operator=(const PieceDecoder&) = delete;

  // The text of the bytes so far; last: no bytes follow piece.
  std::string feed(std::string_view piece, bool last);
  bool notUtf8() const { return notUtf8_; }

 private:
  enum class Mode { Unknown, Utf8, Utf16Le, Utf16Be, Gbk };
  Mode mode_;
  std::string held_;  // bytes of a character cut at the end of a piece
  std::unique_ptr<Converter> gbk_;
  bool notUtf8_ = false;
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
