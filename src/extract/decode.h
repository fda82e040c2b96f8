// Decoding of raw bytes whose encoding is not declared, and the code-page
// decoders that the readers share.
#pragma once

#include <string>
#include <string_view>

namespace extract {

// BOM-led UTF-16, UTF-8 (BOM dropped), else GBK. Never fails.
std::string decodeBytes(std::string_view b);
// The same, taking the bytes: UTF-8, the usual case, is returned in the
// same buffer, so that a file's text is held once.
std::string decodeBytes(std::string&& b);

// UTF-16 code units from bytes (a final odd byte is dropped); surrogate
// pairs join, unpaired surrogates become U+FFFD.
std::string decodeUtf16Bytes(std::string_view b, bool bigEndian);

// GBK (code page 936). Bytes that form no GBK character become U+FFFD.
std::string decodeGbk(std::string_view b);

// A Windows code page: 936 through GBK, others through the system's
// converter when it knows "CPn", else Latin-1.
std::string decodeCodePage(std::string_view b, int codePage);

}  // namespace extract
