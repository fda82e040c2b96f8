// Strings of a BIFF8 workbook: code-page and UTF-16 decoding, and the
// shared string table with its CONTINUE records.
#include <algorithm>

#include "common/utf8.h"
#include "extract/biff.h"
#include "extract/decode.h"

namespace extract {
namespace {

constexpr uint32_t kMaxSstStrings = 50'000'000;
constexpr size_t kSstReserve = 1'048'576;

// Code pages whose 8-bit strings are taken byte for byte as U+0000..U+00FF.
// 1200 (UTF-16, the BIFF8 norm) is among them: an 8-bit string there is
// UTF-16 with its zero high bytes left out.
bool isLatin1CodePage(int cp) {
  switch (cp) {
    case 1200: case 1250: case 1251: case 1252: case 1253: case 1254: case 1257: case 28591:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string decodeUTF16(std::string_view bytes) { return decodeUtf16Bytes(bytes, false); }

std::string decodeCodepage(std::string_view bytes, int codePage) {
  if (isLatin1CodePage(codePage)) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) common::appendUtf8(out, c);
    return out;
  }
  // Plain ASCII is the same in GBK; most cell texts take this path.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(bytes);
  }
  return decodeGbk(bytes);
}

void writeDecoded(std::string& out, std::string_view bytes, bool isUTF16, int codePage) {
  out += isUTF16 ? decodeUTF16(bytes) : decodeCodepage(bytes, codePage);
}

bool SstStream::readByte(uint8_t& b) {
  while (chunkIndex_ < chunks_.size() && pos_ >= chunks_[chunkIndex_].size()) {
    ++chunkIndex_;
    pos_ = 0;
  }
  if (chunkIndex_ >= chunks_.size()) return false;
  b = static_cast<uint8_t>(chunks_[chunkIndex_][pos_++]);
  return true;
}

bool SstStream::u8(uint8_t& v) { return readByte(v); }

size_t SstStream::remaining() const {
  size_t n = 0;
  for (size_t i = chunkIndex_; i < chunks_.size(); ++i) n += chunks_[i].size() - (i == chunkIndex_ ? pos_ : 0);
  return n;
}

bool SstStream::u16(uint16_t& v) {
  uint8_t a, b;
  if (!readByte(a) || !readByte(b)) return false;
  v = static_cast<uint16_t>(a | b << 8);
  return true;
}

bool SstStream::u32(uint32_t& v) {
  uint16_t lo, hi;
  if (!u16(lo) || !u16(hi)) return false;
  v = static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16;
  return true;
}

void SstStream::skip(uint64_t n) {
  while (n > 0 && chunkIndex_ < chunks_.size()) {
    const size_t left = chunks_[chunkIndex_].size() - pos_;
    if (n <= left) {
      pos_ += static_cast<size_t>(n);
      return;
    }
    n -= left;
    ++chunkIndex_;
    pos_ = 0;
  }
}

std::string SstStream::readChars(size_t count, bool isUTF16, int codePage) {
  std::string out;
  while (count > 0) {
    if (chunkIndex_ >= chunks_.size()) break;
    const std::string_view chunk = chunks_[chunkIndex_];
    if (pos_ >= chunk.size()) {
      // A string continued in the next record: that record starts with
      // its own flags byte.
      ++chunkIndex_;
      pos_ = 0;
      if (chunkIndex_ >= chunks_.size()) break;
      uint8_t flags;
      if (!u8(flags)) break;
      isUTF16 = flags & 1;
      continue;
    }
    const size_t width = isUTF16 ? 2 : 1;
    const size_t avail = (chunk.size() - pos_) / width;
    if (avail > 0) {
      const size_t k = std::min(count, avail);
      writeDecoded(out, chunk.substr(pos_, k * width), isUTF16, codePage);
      pos_ += k * width;
      count -= k;
    } else {
      // Half of a two-byte character is left: read it across the boundary.
      uint8_t lo, hi;
      if (!readByte(lo) || !readByte(hi)) break;
      const char unit[2] = {static_cast<char>(lo), static_cast<char>(hi)};
      writeDecoded(out, std::string_view(unit, 2), true, codePage);
      --count;
    }
  }
  return out;
}

std::vector<std::string> parseSST(const std::vector<std::string_view>& chunks, int codePage) {
  std::vector<std::string> table;
  if (chunks.empty()) return table;
  SstStream s(chunks);
  uint32_t total, unique;
  if (!s.u32(total) || !s.u32(unique) || unique > kMaxSstStrings) return table;
  // Every string takes at least 3 bytes, so room beyond what the data can
  // hold is never used; this keeps a forged count from costing memory.
  table.reserve(std::min<size_t>({unique, kSstReserve, s.remaining() / 3}));
  for (uint32_t i = 0; i < unique; ++i) {
    uint16_t count;
    uint8_t flags;
    if (!s.u16(count) || !s.u8(flags)) break;
    uint16_t runs = 0;
    uint32_t extLen = 0;
    if (flags & 0x08) s.u16(runs);
    if (flags & 0x04) s.u32(extLen);
    table.push_back(s.readChars(count, flags & 1, codePage));
    s.skip(uint64_t{4} * runs);
    s.skip(extLen);
  }
  return table;
}

}  // namespace extract
