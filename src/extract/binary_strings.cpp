/*
 * Scans the same bytes twice for readable runs, as little-endian UTF-16 units and then as single
 * bytes. Each pass extends a run until a unit or byte breaks it, then flushes it, decoded, to a
 * shared list if long enough. Text can therefore appear twice when both passes accept it.
 */
#include "extract/binary_strings.h"

#include <vector>

#include "common/utf8.h"
#include "extract/decode.h"
#include "platform/files.h"

namespace extract {
namespace {

constexpr size_t kUtf16RunMin = 5;   // code units
constexpr size_t kByteRunMin = 8;    // bytes
constexpr size_t kByteTextMin = 4;   // characters after trimming

bool acceptUnit(unsigned char lo, unsigned char hi) {
  // Accepts U+0020 to U+00FF except DEL, U+3000 to U+30FF and U+4E00 to U+9FFF; surrogates never
  // enter a run.
  return (hi == 0 && lo >= 0x20 && lo != 0x7F) || (hi >= 0x4E && hi <= 0x9F) || hi == 0x30;
}

// Tab and bytes from 0x80 up continue a run, so multi-byte characters stay whole.
bool endsByteRun(unsigned char b) { return b <= 0x08 || (b >= 0x0A && b <= 0x1F) || b == 0x7F; }


}  // namespace

std::string BinaryStrings(std::string_view data) {
  std::vector<std::string> found;

  size_t runStart = 0;
  size_t runUnits = 0;
  auto flushUtf16 = [&] {
    if (runUnits >= kUtf16RunMin) {
      found.push_back(decodeUtf16Bytes(data.substr(runStart, runUnits * 2), false));
    }
    runUnits = 0;
  };
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    if (acceptUnit(static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]))) {
      if (runUnits == 0) runStart = i;
      ++runUnits;
    } else {
      flushUtf16();
    }
  }
  // A run reaching the end of data meets no breaking unit, so it is flushed here.
  flushUtf16();

  size_t byteStart = 0;
  size_t byteLen = 0;
  auto flushBytes = [&] {
    if (byteLen >= kByteRunMin) {
      std::string text = decodeBytes(data.substr(byteStart, byteLen));
      std::string_view t = common::trimSpace(text);
      // Eight bytes can hold four two-byte characters, just enough; two letters padded with six
      // spaces are dropped.
      if (common::countChars(t) >= kByteTextMin) found.emplace_back(t);
    }
    byteLen = 0;
  };
  for (size_t i = 0; i < data.size(); ++i) {
    if (endsByteRun(static_cast<unsigned char>(data[i]))) {
      flushBytes();
    } else {
      if (byteLen == 0) byteStart = i;
      ++byteLen;
    }
  }
  flushBytes();

  std::string out;
  for (size_t k = 0; k < found.size(); ++k) {
    if (k) out += '\n';
    out += found[k];
  }
  return out;
}

common::Result<std::string> binaryFileText(const std::string& path, int64_t maxBytes) {
  auto data = platform::readFileUpTo(path, maxBytes);
  // Finding no runs gives an empty string, not an error.
  if (!data) return std::unexpected(data.error());
  return BinaryStrings(*data);
}

}  // namespace extract
