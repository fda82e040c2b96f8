// Bounds-checked little-endian reads over a byte buffer. Every access past
// the end throws std::out_of_range, so a malformed file can fault a reader
// (caught by the entry point's guard) but never read outside its buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace extract {

class SpanReader {
 public:
  explicit SpanReader(std::string_view data) : data_(data) {}

  size_t size() const { return data_.size(); }
  std::string_view data() const { return data_; }

  // True when [off, off + len) lies inside the buffer.
  bool has(uint64_t off, uint64_t len) const {
    return off <= data_.size() && len <= data_.size() - off;
  }

  std::string_view bytes(uint64_t off, uint64_t len) const {
    check(off, len);
    return data_.substr(static_cast<size_t>(off), static_cast<size_t>(len));
  }
  uint8_t u8(uint64_t off) const {
    check(off, 1);
    return static_cast<uint8_t>(data_[off]);
  }
  uint16_t u16(uint64_t off) const {
    check(off, 2);
    return static_cast<uint16_t>(byteAt(off) | byteAt(off + 1) << 8);
  }
  uint32_t u32(uint64_t off) const {
    check(off, 4);
    return byteAt(off) | byteAt(off + 1) << 8 | byteAt(off + 2) << 16 | byteAt(off + 3) << 24;
  }
  uint64_t u64(uint64_t off) const {
    check(off, 8);
    return static_cast<uint64_t>(u32(off)) | static_cast<uint64_t>(u32(off + 4)) << 32;
  }
  double f64(uint64_t off) const { return std::bit_cast<double>(u64(off)); }

 private:
  void check(uint64_t off, uint64_t len) const {
    if (!has(off, len)) throw std::out_of_range("read past end of buffer");
  }
  uint32_t byteAt(uint64_t off) const { return static_cast<uint8_t>(data_[off]); }

  std::string_view data_;
};

}  // namespace extract
