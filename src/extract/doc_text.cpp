// Word 97-2003 text: the FIB in the WordDocument stream gives the story
// lengths and the place of the piece table (CLX) in the table stream; the
// pieces give the characters, 8-bit or UTF-16LE, in character order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/cfb.h"
#include "extract/decode.h"
#include "extract/legacy_office.h"
#include "extract/readers.h"
#include "extract/span_reader.h"
#include "extract/text.h"
#include "platform/files.h"

namespace extract {
namespace {

using common::fail;
using common::Result;

constexpr uint16_t kWordIdent = 0xA5EC;
constexpr uint16_t kFirstWord97Fib = 0xC0;
constexpr uint16_t kFlagEncrypted = 0x0100;
constexpr uint16_t kFlagTable1 = 0x0200;
constexpr uint16_t kFlagFarEast = 0x4000;
constexpr size_t kClxPairIndex = 33;  // fcClx/lcbClx in the FcLcb blob
// Characters of all stories together that are looked at; far beyond what
// Text keeps, and it bounds the work a hostile piece table can ask for.
constexpr uint64_t kMaxChars = 16 * kTextCap;
// Past this many bytes the text holds more than Text keeps.
constexpr size_t kTextBuildLimit = 4 * kTextCap;

bool isChineseLid(uint16_t lid) {
  return lid == 0x0804 || lid == 0x0404 || lid == 0x0C04 || lid == 0x1004 || lid == 0x1404;
}

int codePageForLid(uint16_t lid) {
  if (lid == 0x0804 || lid == 0x1004) return 936;
  return 950;  // Taiwan, Hong Kong, Macao
}

// Collects the characters of the stories, turning Word's marks into text
// and dropping what lies between a field's begin and its separator.
class WordTextSink {
 public:
  void text(std::string_view utf8) {
    if (hidden_ > 0 || utf8.empty()) return;
    out_ += utf8;
    afterCell_ = false;
  }

  void mark(uint16_t c) {
    switch (c) {
      case 0x13:  // field begin: its instruction follows
        fields_.push_back(true);
        ++hidden_;
        return;
      case 0x14:  // separator: the field's result follows
        if (!fields_.empty() && fields_.back()) {
          fields_.back() = false;
          --hidden_;
        }
        return;
      case 0x15:  // field end
        if (!fields_.empty()) {
          if (fields_.back()) --hidden_;
          fields_.pop_back();
        }
        return;
      default:
        break;
    }
    if (hidden_ > 0) return;
    switch (c) {
      case 0x0D:
      case 0x0B:
      case 0x0C:
      case 0x0E:
        out_ += '\n';
        break;
      case 0x09:
        out_ += '\t';
        break;
      case 0x07:
        // A cell mark right after another one closes the table row.
        if (afterCell_) {
          if (!out_.empty() && out_.back() == '\t') out_.pop_back();
          out_ += '\n';
          afterCell_ = false;
          return;
        }
        out_ += '\t';
        afterCell_ = true;
        return;
      case 0x1E:  // non-breaking hyphen
        out_ += '-';
        break;
      default:  // pictures, note references, separators, soft hyphens
        return;
    }
    afterCell_ = false;
  }

  size_t size() const { return out_.size(); }

  std::string lines() const { return tidyLines(out_); }

 private:
  std::string out_;
  std::vector<bool> fields_;  // open fields; true while in the instruction
  size_t hidden_ = 0;         // open fields still in their instruction
  bool afterCell_ = false;
};

bool isMark(uint16_t c) { return c < 0x20; }

// Feeds one piece's characters, runs of ordinary ones decoded together.
void feedPiece(std::string_view bytes, bool compressed, int codePage, WordTextSink& sink) {
  const size_t width = compressed ? 1 : 2;
  const size_t n = bytes.size() / width;
  auto at = [&](size_t k) -> uint16_t {
    if (compressed) return static_cast<uint8_t>(bytes[k]);
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * k]) |
                                 static_cast<uint8_t>(bytes[2 * k + 1]) << 8);
  };
  auto flush = [&](size_t from, size_t to) {
    if (from == to) return;
    std::string_view run = bytes.substr(from * width, (to - from) * width);
    sink.text(compressed ? decodeCodePage(run, codePage) : decodeUtf16Bytes(run, false));
  };
  size_t start = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint16_t c = at(k);
    if (!isMark(c)) continue;
    flush(start, k);
    sink.mark(c);
    start = k + 1;
  }
  flush(start, n);
}

struct FibInfo {
  bool table1 = false;
  int codePage = 1252;
  uint64_t storyChars = 0;  // all stories together
  uint32_t fcClx = 0, lcbClx = 0;
};

Result<FibInfo> readFib(const SpanReader& doc) {
  if (!doc.has(0, 34)) return fail("doc: WordDocument stream too short");
  if (doc.u16(0) != kWordIdent) return fail("doc: not a Word document");
  if (doc.u16(2) < kFirstWord97Fib) return fail("doc: Word version before 97");
  const uint16_t flags = doc.u16(10);
  if (flags & kFlagEncrypted) return fail("doc: document is encrypted");
  FibInfo fib;
  fib.table1 = (flags & kFlagTable1) != 0;

  const uint64_t rgW = 34;
  const uint16_t csw = doc.u16(32);
  uint16_t lid = doc.u16(6);
  if ((flags & kFlagFarEast) && csw >= 14 && doc.has(rgW, 28)) {
    const uint16_t lidFE = doc.u16(rgW + 26);
    if (isChineseLid(lidFE)) lid = lidFE;
  }
  if (isChineseLid(lid)) fib.codePage = codePageForLid(lid);

  const uint64_t cslwAt = rgW + 2ull * csw;
  const uint16_t cslw = doc.u16(cslwAt);
  const uint64_t rgLw = cslwAt + 2;
  if (cslw < 11) return fail("doc: FIB too short");
  // ccpText, ccpFtn, ccpHdd, then ccpAtn, ccpEdn, ccpTxbx, ccpHdrTxbx.
  for (int i : {3, 4, 5, 7, 8, 9, 10}) fib.storyChars += doc.u32(rgLw + 4ull * i);

  const uint64_t cbAt = rgLw + 4ull * cslw;
  const uint16_t pairs = doc.u16(cbAt);
  if (pairs <= kClxPairIndex) return fail("doc: FIB too short");
  const uint64_t clxAt = cbAt + 2 + 8 * kClxPairIndex;
  fib.fcClx = doc.u32(clxAt);
  fib.lcbClx = doc.u32(clxAt + 4);
  return fib;
}

// The PlcPcd inside the CLX: skips the Prc records in front of it.
Result<std::string_view> findPlcPcd(const SpanReader& table, const FibInfo& fib) {
  if (!table.has(fib.fcClx, fib.lcbClx)) return fail("doc: piece table out of range");
  const SpanReader clx(table.bytes(fib.fcClx, fib.lcbClx));
  uint64_t pos = 0;
  while (clx.has(pos, 1)) {
    const uint8_t kind = clx.u8(pos);
    if (kind == 0x01) {
      pos += 3 + uint64_t{clx.u16(pos + 1)};
      continue;
    }
    if (kind != 0x02) break;
    const uint32_t lcb = clx.u32(pos + 1);
    if (!clx.has(pos + 5, lcb)) return fail("doc: piece table out of range");
    return clx.bytes(pos + 5, lcb);
  }
  return fail("doc: no piece table");
}

Result<std::string> readStories(const SpanReader& doc, const SpanReader& table, const FibInfo& fib) {
  auto plc = findPlcPcd(table, fib);
  if (!plc) return std::unexpected(plc.error());
  if (plc->size() < 16 || (plc->size() - 4) % 12 != 0) return fail("doc: bad piece table");
  const SpanReader pcd(*plc);
  const uint64_t pieces = (plc->size() - 4) / 12;
  const uint64_t total = std::min(fib.storyChars, kMaxChars);
  WordTextSink sink;
  for (uint64_t i = 0; i < pieces; ++i) {
    const uint64_t cpStart = pcd.u32(4 * i), cpEnd = pcd.u32(4 * (i + 1));
    if (cpEnd < cpStart) return fail("doc: bad piece table");
    if (cpStart >= total) break;
    const uint64_t len = std::min(cpEnd, total) - cpStart;
    const uint32_t fcRaw = pcd.u32(4 * (pieces + 1) + 8 * i + 2);
    const bool compressed = (fcRaw & 0x40000000u) != 0;
    const uint64_t fc = fcRaw & 0x3FFFFFFFu;
    const uint64_t off = compressed ? fc / 2 : fc;
    const uint64_t bytes = compressed ? len : 2 * len;
    if (!doc.has(off, bytes)) return fail("doc: text piece out of range");
    feedPiece(doc.bytes(off, bytes), compressed, fib.codePage, sink);
    if (sink.size() > kTextBuildLimit) break;
  }
  return sink.lines();
}

}  // namespace

std::string tidyLines(std::string_view text) {
  std::string result;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = common::trimSpace(text.substr(pos, nl - pos));
    if (!line.empty()) {
      if (!result.empty()) result += '\n';
      result += line;
    }
    pos = nl + 1;
  }
  return result;
}

Result<std::string> wordDocumentText(std::string compoundFile) {
  return common::guardFaults("doc parse panic: ", [&]() -> Result<std::string> {
  auto cfb = openCFB(std::move(compoundFile));
  if (!cfb) return common::wrap("doc: ", cfb.error());
  auto word = cfb->stream("WordDocument");
  if (!word) return common::wrap("doc: ", word.error());
  const SpanReader doc(*word);
  auto fib = readFib(doc);
  if (!fib) return std::unexpected(fib.error());
  auto tableStream = cfb->stream(fib->table1 ? "1Table" : "0Table");
  if (!tableStream) return common::wrap("doc: ", tableStream.error());
  return readStories(doc, SpanReader(*tableStream), *fib);
  });
}

Result<std::string> docText(const std::string& path, int64_t maxBytes) {
  auto data = platform::readFileUpTo(path, maxBytes);
  if (!data) return std::unexpected(data.error());
  return wordDocumentText(std::move(*data));
}

}  // namespace extract
