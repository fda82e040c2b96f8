// Builds small zip packages for tests, entries in the order given.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testutil {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

inline void writeZip(const std::string& path, const ZipEntries& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) throw std::runtime_error("zip_open " + path);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (src == nullptr || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("zip_file_add " + name);
    }
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    throw std::runtime_error("zip_close " + path);
  }
}

// An entry that inflates to head, then body `times` over, then tail. The
// body is the caller's: many entries may share one.
struct RepeatedEntry {
  std::string name, head;
  std::string_view body;
  size_t times = 1;
  std::string tail;
};

// Raw deflate of one piece in a fresh stream. Each piece but the last ends
// on a byte boundary and refers back to nothing before it, so the pieces
// laid one after another are one stream.
inline std::string deflatePiece(std::string_view in, bool last) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, in.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (rc != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw std::runtime_error("deflate");
  return out;
}

// Writes a zip whose entries inflate to far more than the file holds: the
// body is deflated once and its bytes repeated, so no entry is ever whole
// in memory. Entries with equal body and counts share the work.
inline void writeRepeatedZip(const std::string& path, const std::vector<RepeatedEntry>& entries) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  struct Central {
    std::string name;
    uint32_t crc;
    uint64_t packed, size, offset;
  };
  std::vector<Central> central;
  std::string_view lastBody;
  std::string packedBody;
  uLong bodyCrc = 0;
  // Heads and tails repeat too; deflating each anew is slow under the sanitizers.
  std::string lastHead, packedHead, lastTail, packedTail;
  for (const auto& e : entries) {
    if (e.body.data() != lastBody.data() || e.body.size() != lastBody.size() || packedBody.empty()) {
      lastBody = e.body;
      packedBody = deflatePiece(e.body, false);
      bodyCrc = crc32(0, reinterpret_cast<const Bytef*>(e.body.data()), static_cast<uInt>(e.body.size()));
    }
    if (packedHead.empty() || e.head != lastHead) packedHead = deflatePiece(lastHead = e.head, false);
    if (packedTail.empty() || e.tail != lastTail) packedTail = deflatePiece(lastTail = e.tail, true);
    const std::string& head = packedHead;
    const std::string& tail = packedTail;
    const uint64_t size = e.head.size() + e.body.size() * e.times + e.tail.size();
    const uint64_t packed = head.size() + packedBody.size() * e.times + tail.size();
    if (size >= 0xFFFFFFFFu || packed >= 0xFFFFFFFFu) throw std::runtime_error("entry past 4 GB");
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.head.data()), static_cast<uInt>(e.head.size()));
    for (size_t i = 0; i < e.times; ++i) crc = crc32_combine(crc, bodyCrc, static_cast<z_off_t>(e.body.size()));
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(e.tail.data()), static_cast<uInt>(e.tail.size())),
                        static_cast<z_off_t>(e.tail.size()));
    const uint64_t offset = static_cast<uint64_t>(out.tellp());
    // Local header: version 2.0, UTF-8 names, deflated, no date.
    put(0x04034b50, 4), put(20, 2), put(0x0800, 2), put(8, 2), put(0, 4);
    put(crc, 4), put(packed, 4), put(size, 4), put(e.name.size(), 2), put(0, 2);
    out << e.name << head;
    for (size_t i = 0; i < e.times; ++i) out << packedBody;
    out << tail;
    central.push_back({e.name, static_cast<uint32_t>(crc), packed, size, offset});
  }
  const uint64_t dirStart = static_cast<uint64_t>(out.tellp());
  for (const auto& c : central) {
    put(0x02014b50, 4), put(20, 2), put(20, 2), put(0x0800, 2), put(8, 2), put(0, 4);
    put(c.crc, 4), put(c.packed, 4), put(c.size, 4), put(c.name.size(), 2);
    put(0, 2), put(0, 2), put(0, 2), put(0, 2), put(0, 4), put(c.offset, 4);
    out << c.name;
  }
  const uint64_t dirSize = static_cast<uint64_t>(out.tellp()) - dirStart;
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(central.size(), 2), put(central.size(), 2);
  put(dirSize, 4), put(dirStart, 4), put(0, 2);
  if (!out.flush()) throw std::runtime_error("write " + path);
}

}  // namespace testutil
