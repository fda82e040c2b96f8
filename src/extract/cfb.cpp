#include "extract/cfb.h"

#include <algorithm>
#include <utility>

#include "common/strfmt.h"
#include "extract/decode.h"
#include "extract/span_reader.h"

namespace extract {
namespace {

using common::fail;
using common::Result;

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr size_t kHeaderSize = 512;
constexpr size_t kDirEntrySize = 128;

enum : uint8_t { kTypeStream = 2, kTypeRoot = 5 };

bool endsChain(uint32_t s) { return s >= kCfbEndOfChain; }

// Appends the sector numbers of a FAT-sector list, leaving out free entries.
void appendFatSectors(std::vector<uint32_t>& list, const SpanReader& r, uint64_t off, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t v = r.u32(off + 4 * i);
    if (v != kCfbFree) list.push_back(v);
  }
}

}  // namespace

size_t CfbFile::sectorCount() const {
  // Sector n occupies [(n + 1) * size, (n + 2) * size).
  const size_t whole = data_.size() / sectorSize_;
  return whole == 0 ? 0 : whole - 1;
}

Result<std::string_view> CfbFile::sectorBytes(uint32_t n) const {
  const uint64_t off = (static_cast<uint64_t>(n) + 1) * sectorSize_;
  if (off + sectorSize_ > data_.size()) return fail(common::strfmt("sector %u out of range", n));
  return std::string_view(data_).substr(off, sectorSize_);
}

uint32_t CfbFile::fatNext(uint32_t n) const { return n < fat_.size() ? fat_[n] : kCfbEndOfChain; }

Result<std::string> CfbFile::readChain(uint32_t start, int64_t maxSize) const {
  std::vector<bool> visited(sectorCount());
  std::string out;
  for (uint32_t s = start; !endsChain(s); s = fatNext(s)) {
    // A sector outside the file is never marked, so sectorBytes reports it.
    if (s < visited.size()) {
      if (visited[s]) return fail("sector chain loop");
      visited[s] = true;
    }
    auto sec = sectorBytes(s);
    if (!sec) return std::unexpected(sec.error());
    out.append(*sec);
    if (maxSize >= 0 && out.size() >= static_cast<uint64_t>(maxSize)) {
      out.resize(static_cast<size_t>(maxSize));
      return out;
    }
  }
  return out;
}

bool CfbFile::chainReadable(uint32_t start, int64_t maxSize) const {
  std::vector<bool> visited(sectorCount());
  uint64_t got = 0;
  for (uint32_t s = start; !endsChain(s); s = fatNext(s)) {
    if (s >= visited.size() || visited[s]) return false;
    visited[s] = true;
    got += sectorSize_;
    if (maxSize >= 0 && got >= static_cast<uint64_t>(maxSize)) return true;
  }
  return true;
}

Result<std::string> CfbFile::readMiniChain(uint32_t start, int64_t size) const {
  const size_t count = miniStream_.size() / kCfbMiniSectorSize;
  std::vector<bool> visited(count);
  std::string out;
  uint32_t m = start;
  while (!endsChain(m)) {
    // A mini sector past the mini stream is never marked: it fails below.
    if (m >= count) return fail("mini sector out of range");
    if (visited[m]) return fail("mini chain loop");
    visited[m] = true;
    out.append(miniStream_, static_cast<size_t>(m) * kCfbMiniSectorSize, kCfbMiniSectorSize);
    if (out.size() >= static_cast<uint64_t>(std::max<int64_t>(size, 0))) {
      out.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
      return out;
    }
    if (m >= miniFAT_.size()) break;
    m = miniFAT_[m];
  }
  return out;
}

Result<std::string> CfbFile::stream(std::string_view name) const {
  auto it = streams_.find(name);
  if (it == streams_.end()) return fail(common::strfmt("stream %s not found", common::quote(name).c_str()));
  const CfbStream& st = it->second;
  if (st.mini && !miniStream_.empty()) return readMiniChain(st.start, st.size);
  return readChain(st.start, st.size);
}

Result<CfbFile> openCFB(std::string data) {
  if (data.size() < kHeaderSize || std::string_view(data).substr(0, kSignature.size()) != kSignature) {
    return fail("not an OLE2 compound file");
  }
  CfbFile f;
  f.data_ = std::move(data);
  const SpanReader r(f.data_);

  const uint16_t shift = r.u16(30);
  if (shift < 7 || shift > 16) return fail(common::strfmt("bad sector shift %d", shift));
  f.sectorSize_ = size_t{1} << shift;
  const uint32_t firstDirSector = r.u32(48);
  const uint32_t firstMiniFatSector = r.u32(60);
  const uint32_t miniFatSectors = r.u32(64);
  const uint32_t firstDifatSector = r.u32(68);
  const uint32_t difatSectors = r.u32(72);
  const size_t entriesPerSector = f.sectorSize_ / 4;
  // No well-formed table chain visits more sectors than the file holds;
  // the bound stops a looping DIFAT or mini FAT chain that the header's
  // count would otherwise let run billions of times.
  const size_t sectorBound = f.sectorCount();

  std::vector<uint32_t> fatSectors;
  appendFatSectors(fatSectors, r, 76, 109);

  uint32_t d = firstDifatSector;
  for (uint32_t n = 0; n < difatSectors && !endsChain(d); ++n) {
    auto sec = f.sectorBytes(d);
    if (!sec) return fail("difat sector out of range");
    if (n >= sectorBound) break;  // every sector read once: the chain loops
    const SpanReader sr(*sec);
    appendFatSectors(fatSectors, sr, 0, entriesPerSector - 1);
    d = sr.u32(f.sectorSize_ - 4);
  }

  // Entries past the file's last sector are never followed (a chain only
  // asks for the successor of a sector it has read), so the FAT stops
  // growing once it covers every sector: repeated FAT sector numbers in a
  // hostile table cannot inflate it.
  for (uint32_t s : fatSectors) {
    if (!f.fat_.empty() && f.fat_.size() >= sectorBound) break;
    auto sec = f.sectorBytes(s);
    if (!sec) continue;
    const SpanReader sr(*sec);
    for (size_t i = 0; i < entriesPerSector; ++i) f.fat_.push_back(sr.u32(4 * i));
  }
  if (f.fat_.empty()) return fail("empty FAT");

  uint32_t c = firstMiniFatSector;
  for (uint32_t n = miniFatSectors, steps = 0; !endsChain(c) && n != 0 && steps < sectorBound;
       --n, ++steps) {
    auto sec = f.sectorBytes(c);
    if (!sec) break;
    const SpanReader sr(*sec);
    for (size_t i = 0; i < entriesPerSector; ++i) f.miniFAT_.push_back(sr.u32(4 * i));
    c = f.fatNext(c);
  }

  auto dir = f.readChain(firstDirSector, -1);
  if (!dir) return common::wrap("directory: ", dir.error());
  const SpanReader dr(*dir);
  const size_t entries = dir->size() / kDirEntrySize;

  for (size_t i = 0; i < entries; ++i) {
    const uint64_t e = i * kDirEntrySize;
    if (dr.u8(e + 66) != kTypeStream) continue;
    const uint16_t nameLen = dr.u16(e + 64);
    if (nameLen < 2) continue;
    std::string name = decodeUtf16Bytes(dr.bytes(e, std::min<uint16_t>(nameLen, 64)), false);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    const int64_t size = dr.u32(e + 120);
    f.streams_[name] = CfbStream{dr.u32(e + 116), size, size < kCfbMiniCutoff};
  }

  // The last root entry whose chain reads is the mini stream; walking from
  // the end finds it with one copy instead of one per root entry.
  for (size_t i = entries; i-- > 0;) {
    const uint64_t e = i * kDirEntrySize;
    if (dr.u8(e + 66) != kTypeRoot) continue;
    const uint32_t start = dr.u32(e + 116);
    const int64_t size = dr.u32(e + 120);
    if (!f.chainReadable(start, size)) continue;
    auto root = f.readChain(start, size);
    if (root) {
      f.miniStream_ = std::move(*root);
      break;
    }
  }
  return f;
}

}  // namespace extract
