// Builds small compound files for tests and fuzz seeds: FAT sectors first,
// then the directory, the mini FAT, the mini stream and regular streams.
// Tests then break single fields to make malformed files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

// Writes low byte first and overwrites in place, so b must already reach off + 2. For example,
// 0xFFFE is stored as FE FF.
inline void putU16(std::string& b, size_t off, uint16_t v) {
  b[off] = static_cast<char>(v);
  b[off + 1] = static_cast<char>(v >> 8);
}
inline void putU32(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>(v >> (8 * i));
}
inline uint32_t getU32(const std::string& b, size_t off) {
  uint32_t v = 0;
  // The step through unsigned char keeps bytes of 0x80 and up from being sign-extended into the
  // higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[off + i])) << (8 * i);
  return v;
}

// The length of data picks the storage: 1 to 4095 bytes go to the mini stream, 4096 or more to
// regular sectors, and empty data gets no space.
struct CfbEntry {
  std::string name;
  std::string data;
  uint8_t type = 2;  // 2 stream, 5 root (added by the builder)
};

// A finished file plus the positions needed to break it. The setters patch bytes alone, so starts
// and the other fields keep the values from build time.
class CfbImage {
 public:
  std::string bytes;
  size_t sectorSize = 512;
  uint32_t dirSector = 0;
  // Stays at the end-of-chain mark when no stream is small; setMiniFat needs a real sector here.
  uint32_t miniFatSector = 0xFFFFFFFE;
  std::vector<uint32_t> fatSectors;
  // Directory entry index (root is 0) -> first sector (regular or mini).
  std::vector<uint32_t> starts;

  // The header fills one whole sector-sized block, so sector 0 starts at 512 or 4096 depending on
  // the sector size.
  size_t sectorOffset(uint32_t n) const { return (n + 1) * sectorSize; }
  size_t dirEntryOffset(size_t i) const { return sectorOffset(dirSector) + 128 * i; }
  // With 512-byte sectors a FAT sector holds 128 entries, so the entry for sector 130 is number 2
  // in the second FAT sector, at byte 8.
  void setFat(uint32_t n, uint32_t v) {
    const size_t per = sectorSize / 4;
    putU32(bytes, sectorOffset(fatSectors[n / per]) + 4 * (n % per), v);
  }
  uint32_t fat(uint32_t n) const {
    const size_t per = sectorSize / 4;
    return getU32(bytes, sectorOffset(fatSectors[n / per]) + 4 * (n % per));
  }
  // Mini FAT sectors are consecutive, so m may run past the first one without following the chain.
  void setMiniFat(uint32_t m, uint32_t v) { putU32(bytes, sectorOffset(miniFatSector) + 4 * m, v); }
};

// Lays out sizes first, because the FAT must be sized before any sector number is known, then
// places the parts in order with next as the running sector number. FAT sectors are listed in the
// header alone, which has 109 slots, so images must fit in that many.
inline CfbImage buildCfb(const std::vector<CfbEntry>& streams, int shift = 9) {
  const size_t S = size_t{1} << shift;
  auto sectorsFor = [&](size_t n) { return (n + S - 1) / S; };

  // Mini stream: small streams back to back in 64-byte units.
  std::string mini;
  std::vector<uint32_t> miniStart(streams.size(), 0xFFFFFFFE);
  std::vector<uint32_t> miniFat;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& d = streams[i].data;
    // Skipped streams keep 0xFFFFFFFE as their mini start, which is also what an empty stream gets
    // in its directory entry.
    if (d.size() >= 4096 || d.empty()) continue;
    const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
    // Rounds up: 4095 bytes take 64 units, whose entries point 0 to 1, 1 to 2 and so on, with unit
    // 63 ending the chain.
    const uint32_t count = static_cast<uint32_t>((d.size() + 63) / 64);
    for (uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : 0xFFFFFFFE);
    miniStart[i] = first;
    mini += d;
    // Padding to a full unit makes the next stream start on a 64-byte edge, where its unit number
    // says it is.
    mini.resize((first + count) * 64, '\0');
  }

  const size_t dirSectors = sectorsFor(128 * (streams.size() + 1));
  const size_t miniFatSectors = sectorsFor(4 * miniFat.size());
  const size_t miniSectors = sectorsFor(mini.size());
  size_t regular = 0;
  for (const auto& s : streams) {
    if (s.data.size() >= 4096) regular += sectorsFor(s.data.size());
  }
  const size_t body = dirSectors + miniFatSectors + miniSectors + regular;
  // The FAT has to describe its own sectors too. With 128 entries per sector and a body of 200,
  // one sector is too few for 201 entries, and two cover 202.
  size_t fatCount = 1;
  while (fatCount * (S / 4) < fatCount + body) ++fatCount;

  CfbImage img;
  img.sectorSize = S;
  img.bytes.assign((1 + fatCount + body) * S, '\0');
  std::string& b = img.bytes;
  b.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  putU16(b, 26, shift == 9 ? 3 : 4);
  putU16(b, 28, 0xFFFE);
  putU16(b, 30, static_cast<uint16_t>(shift));
  // Mini sector shift 6 means 64-byte units, and the cutoff of 4096 below must agree with the size
  // tests in this function.
  putU16(b, 32, 6);
  putU32(b, 44, static_cast<uint32_t>(fatCount));
  putU32(b, 56, 4096);
  putU32(b, 68, 0xFFFFFFFE);
  for (size_t i = 0; i < 109; ++i) putU32(b, 76 + 4 * i, 0xFFFFFFFF);

  std::vector<uint32_t> fat(fatCount * (S / 4), 0xFFFFFFFF);
  uint32_t next = 0;
  for (size_t i = 0; i < fatCount; ++i) {
    img.fatSectors.push_back(next);
    putU32(b, 76 + 4 * i, next);
    // Marks the sector as part of the FAT itself, so it belongs to no stream chain.
    fat[next++] = 0xFFFFFFFD;
  }
  // Places data in fresh consecutive sectors chained in the FAT.
  auto place = [&](const std::string& data) -> uint32_t {
    const size_t n = sectorsFor(data.size());
    // Empty data uses no sector and gets the end-of-chain mark as its start.
    if (n == 0) return 0xFFFFFFFE;
    const uint32_t first = next;
    for (size_t k = 0; k < n; ++k) {
      fat[next] = k + 1 < n ? next + 1 : 0xFFFFFFFE;
      // The replaced length equals the copied length even for a short last sector, so b never
      // shifts and the rest of that sector stays zero.
      b.replace(img.sectorOffset(next), std::min(S, data.size() - k * S), data, k * S, S);
      ++next;
    }
    return first;
  };

  std::string dir(dirSectors * S, '\0');
  // Directory sectors are only reserved here; the contents wait until every stream has a start
  // sector.
  img.dirSector = next;
  next += static_cast<uint32_t>(dirSectors);
  for (size_t k = 0; k < dirSectors; ++k) fat[img.dirSector + k] = k + 1 < dirSectors ? img.dirSector + k + 1 : 0xFFFFFFFE;
  std::string mf;
  for (uint32_t v : miniFat) mf.append(4, '\0'), putU32(mf, mf.size() - 4, v);
  // Fills the rest of the last sector with 0xFF, so unused entries read as free.
  mf.resize(miniFatSectors * S, '\xFF');
  img.miniFatSector = miniFat.empty() ? 0xFFFFFFFE : place(mf);
  const uint32_t miniFirst = place(mini);

  auto entry = [&](size_t i, const std::string& name, uint8_t type, uint32_t start, uint32_t size) {
    const size_t e = 128 * i;
    // Names become UTF-16 by writing each ASCII character to an even byte and leaving the odd one
    // zero. The length field counts bytes with the terminator, so Small gives 12.
    for (size_t k = 0; k < name.size() && k < 31; ++k) dir[e + 2 * k] = name[k];
    putU16(dir, e + 64, static_cast<uint16_t>(2 * (std::min<size_t>(name.size(), 31) + 1)));
    dir[e + 66] = static_cast<char>(type);
    putU32(dir, e + 68, 0xFFFFFFFF);
    putU32(dir, e + 72, 0xFFFFFFFF);
    // The root's child is entry 1 and sibling links are none, so later streams are found by
    // scanning the entries in order.
    putU32(dir, e + 76, i == 0 && !streams.empty() ? 1 : 0xFFFFFFFF);
    putU32(dir, e + 116, start);
    putU32(dir, e + 120, size);
  };
  // The root entry's start and size describe the mini stream.
  entry(0, "Root Entry", 5, miniFirst, static_cast<uint32_t>(mini.size()));
  img.starts.push_back(miniFirst);
  for (size_t i = 0; i < streams.size(); ++i) {
    const auto& s = streams[i];
    const uint32_t start = s.data.size() >= 4096 ? place(s.data) : miniStart[i];
    entry(i + 1, s.name, s.type, start, static_cast<uint32_t>(s.data.size()));
    img.starts.push_back(start);
  }
  b.replace(img.sectorOffset(img.dirSector), dir.size(), dir);
  putU32(b, 48, img.dirSector);
  putU32(b, 60, img.miniFatSector);
  putU32(b, 64, static_cast<uint32_t>(miniFatSectors));
  // The FAT is written last because place() keeps adding to it until the final stream.
  for (size_t i = 0; i < fat.size(); ++i) putU32(b, img.sectorOffset(img.fatSectors[i / (S / 4)]) + 4 * (i % (S / 4)), fat[i]);
  return img;
}

// A BIFF8 record stream written record by record.
class BiffWriter {
 public:
  // Prefixes data with its id and a 16-bit length, so data must stay below 65536 bytes. Calling
  // size() beforehand gives the offset at which the record will start.
  BiffWriter& rec(uint16_t id, const std::string& data) {
    std::string h(4, '\0');
    putU16(h, 0, id);
    putU16(h, 2, static_cast<uint16_t>(data.size()));
    out_ += h + data;
    return *this;
  }
  size_t size() const { return out_.size(); }
  std::string& str() { return out_; }

 private:
  std::string out_;
};

// Little-endian field packing for record data.
class Bytes {
 public:
  Bytes& u8(uint8_t v) { s_ += static_cast<char>(v); return *this; }
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& f64(double d) {
    uint64_t v;
    static_assert(sizeof v == sizeof d);
    // Copies the bit pattern of the double, which then goes out low half first.
    __builtin_memcpy(&v, &d, 8);
    return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32));
  }
  Bytes& raw(const std::string& r) { s_ += r; return *this; }
  // The implicit conversion lets a chain of calls be passed straight to BiffWriter::rec.
  operator std::string() const { return s_; }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

}  // namespace testutil
