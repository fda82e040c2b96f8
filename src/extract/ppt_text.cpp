// PowerPoint 97-2003 text: the "Current User" stream points at the last
// UserEditAtom; the chain of edits gives the persist directory, which maps
// the document's slide list to the slide and notes containers. Their text
// atoms, in slide order, are the presentation's text. When that road is
// broken, the stream's records are walked in order instead, keeping the
// text of slides, notes and the slide list and leaving masters out.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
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

enum : uint16_t {
  kDocument = 0x03E8,
  kSlide = 0x03EE,
  kSlideAtom = 0x03EF,
  kNotes = 0x03F0,
  kSlidePersistAtom = 0x03F3,  // also the notes list's NotesPersistAtom
  kMainMaster = 0x03F8,
  kHandout = 0x0FC9,
  kSlideListWithText = 0x0FF0,
  kTextCharsAtom = 0x0FA0,
  kTextBytesAtom = 0x0FA8,
  kUserEditAtom = 0x0FF5,
  kPersistDirectoryAtom = 0x1772,
};

constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;
constexpr size_t kMaxDepth = 32;
constexpr size_t kMaxEdits = 4096;
constexpr size_t kTextBuildLimit = 4 * kTextCap;

struct PptRecord {
  uint16_t instance = 0;
  uint16_t type = 0;
  uint64_t body = 0;  // offset of the body
  uint64_t end = 0;   // offset past the body, clamped to the enclosing end
  bool container = false;
};

// A text atom's characters; paragraph and line breaks become line feeds,
// other control characters are dropped.
void appendAtomText(const PptRecord& r, const SpanReader& s, std::string& out) {
  std::string_view body = s.bytes(r.body, r.end - r.body);
  std::string text;
  if (r.type == kTextCharsAtom) {
    text = decodeUtf16Bytes(body, false);
  } else {
    for (char b : body) common::appendUtf8(text, static_cast<uint8_t>(b));  // low bytes of UTF-16
  }
  for (char& c : text) {
    if (c == '\r' || c == '\x0B') c = '\n';
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') continue;
    out += c;
  }
  out += '\n';
}

bool isTextAtom(uint16_t type) { return type == kTextCharsAtom || type == kTextBytesAtom; }

class PptReader {
 public:
  explicit PptReader(std::string_view stream)
      : s_(stream), budget_(stream.size() / 8 * 2 + 64) {}

  void resetBudget() { budget_ = s_.size() / 8 * 2 + 64; }

  // The record at off, its body clamped to limit; nothing when the header
  // does not fit.
  std::optional<PptRecord> record(uint64_t off, uint64_t limit) {
    if (off > limit || limit - off < 8 || !s_.has(off, 8)) return std::nullopt;
    if (budget_ == 0) throw std::length_error("too many records");
    --budget_;
    PptRecord r;
    const uint16_t verInst = s_.u16(off);
    r.instance = verInst >> 4;
    r.container = (verInst & 0x0F) == 0x0F;
    r.type = s_.u16(off + 2);
    r.body = off + 8;
    r.end = std::min<uint64_t>(r.body + s_.u32(off + 4), limit);
    return r;
  }

  // Every text atom below the container at off, in record order.
  void collectTexts(uint64_t off, std::string& out) {
    auto top = record(off, s_.size());
    if (!top) return;
    if (!top->container) {
      if (isTextAtom(top->type)) appendAtomText(*top, s_, out);
      return;
    }
    std::vector<uint64_t> ends{top->end};
    uint64_t pos = top->body;
    while (!ends.empty()) {
      if (out.size() > kTextBuildLimit) return;
      auto r = record(pos, ends.back());
      if (!r) {
        pos = ends.back();
        ends.pop_back();
        continue;
      }
      if (r->container && ends.size() < kMaxDepth) {
        ends.push_back(r->end);
        pos = r->body;
        continue;
      }
      if (isTextAtom(r->type)) appendAtomText(*r, s_, out);
      pos = r->end;
    }
  }

  // Slide order through the persist directory; fails when any link of the
  // chain from the current edit to the document container is missing.
  Result<std::string> inSlideOrder(uint32_t currentEdit) {
    std::map<uint32_t, uint32_t> persist;  // persist id -> stream offset
    uint32_t docRef = 0;
    std::set<uint32_t> seen;
    uint32_t edit = currentEdit;
    for (size_t n = 0; n < kMaxEdits; ++n) {
      if (!seen.insert(edit).second) break;
      auto r = record(edit, s_.size());
      if (!r || r->type != kUserEditAtom || r->end - r->body < 20) return fail("ppt: bad user edit");
      if (n == 0) docRef = s_.u32(r->body + 16);
      const uint32_t lastEdit = s_.u32(r->body + 8);
      auto dir = record(s_.u32(r->body + 12), s_.size());
      if (!dir || dir->type != kPersistDirectoryAtom) return fail("ppt: bad persist directory");
      // Newer edits come first and win.
      for (uint64_t p = dir->body; p + 4 <= dir->end;) {
        const uint32_t head = s_.u32(p);
        const uint32_t first = head & 0xFFFFF, count = head >> 20;
        p += 4;
        for (uint32_t k = 0; k < count && p + 4 <= dir->end; ++k, p += 4) {
          persist.emplace(first + k, s_.u32(p));
        }
      }
      if (lastEdit == 0) break;
      edit = lastEdit;
    }
    auto at = [&](uint32_t ref) -> std::optional<uint64_t> {
      auto it = persist.find(ref);
      if (it == persist.end()) return std::nullopt;
      return it->second;
    };
    auto docAt = at(docRef);
    auto doc = docAt ? record(*docAt, s_.size()) : std::nullopt;
    if (!doc || doc->type != kDocument || !doc->container) return fail("ppt: no document container");

    struct SlideEntry {
      uint32_t persistRef;
      std::string listText;  // placeholder text kept in the slide list
    };
    std::vector<SlideEntry> slides;
    std::map<uint32_t, uint32_t> notesRefs;  // notes id -> persist id
    for (uint64_t pos = doc->body;;) {
      auto r = record(pos, doc->end);
      if (!r) break;
      pos = r->end;
      if (r->type != kSlideListWithText || !r->container) continue;
      for (uint64_t p = r->body;;) {
        auto a = record(p, r->end);
        if (!a) break;
        p = a->end;
        const bool persistAtom = a->type == kSlidePersistAtom && a->end - a->body >= 16;
        if (r->instance == 0) {
          if (persistAtom) slides.push_back({s_.u32(a->body), {}});
          else if (isTextAtom(a->type) && !slides.empty()) appendAtomText(*a, s_, slides.back().listText);
        } else if (r->instance == 2 && persistAtom) {
          notesRefs.emplace(s_.u32(a->body + 12), s_.u32(a->body));
        }
      }
    }

    std::string out;
    std::set<uint64_t> read;  // a container is read once, however often it is named
    auto readContainer = [&](std::optional<uint64_t> off, uint16_t type, std::string& into) {
      if (!off || !read.insert(*off).second) return std::optional<PptRecord>{};
      auto r = record(*off, s_.size());
      if (!r || r->type != type || !r->container) return std::optional<PptRecord>{};
      collectTexts(*off, into);
      return r;
    };
    for (const SlideEntry& slide : slides) {
      if (out.size() > kTextBuildLimit) break;
      out += slide.listText;
      std::string own;
      auto r = readContainer(at(slide.persistRef), kSlide, own);
      // The slide list repeats what a writer also kept in the slide itself.
      if (own != slide.listText) out += own;
      if (!r) continue;
      auto atom = record(r->body, r->end);
      if (!atom || atom->type != kSlideAtom || atom->end - atom->body < 20) continue;
      auto notes = notesRefs.find(s_.u32(atom->body + 16));
      if (notes != notesRefs.end()) readContainer(at(notes->second), kNotes, out);
    }
    return out;
  }

  // Every record of the stream in order; a text atom counts when its
  // nearest slide, notes, master or slide-list container says so.
  std::string inStreamOrder() {
    struct Level {
      uint64_t end;
      bool keep;
    };
    std::string out;
    std::vector<Level> levels{{s_.size(), false}};
    uint64_t pos = 0;
    while (!levels.empty()) {
      if (out.size() > kTextBuildLimit) break;
      auto r = record(pos, levels.back().end);
      if (!r) {
        pos = levels.back().end;
        levels.pop_back();
        continue;
      }
      if (r->container && levels.size() < kMaxDepth) {
        bool keep = levels.back().keep;
        if (r->type == kSlide || r->type == kNotes) keep = true;
        if (r->type == kMainMaster || r->type == kHandout || r->type == kDocument) keep = false;
        if (r->type == kSlideListWithText) keep = r->instance != 1;
        levels.push_back({r->end, keep});
        pos = r->body;
        continue;
      }
      if (levels.back().keep && isTextAtom(r->type)) appendAtomText(*r, s_, out);
      pos = r->end;
    }
    return out;
  }

 private:
  SpanReader s_;
  uint64_t budget_;  // record headers still to be read
};

}  // namespace

Result<std::string> presentationText(std::string compoundFile) {
  return common::guardFaults("ppt parse panic: ", [&]() -> Result<std::string> {
  auto cfb = openCFB(std::move(compoundFile));
  if (!cfb) return common::wrap("ppt: ", cfb.error());
  auto doc = cfb->stream("PowerPoint Document");
  if (!doc) return common::wrap("ppt: ", doc.error());
  PptReader reader(*doc);
  std::optional<uint32_t> currentEdit;
  if (auto user = cfb->stream("Current User"); user && user->size() >= 20) {
    const SpanReader u(*user);
    if (u.u32(12) == kEncryptedToken) return fail("ppt: presentation is encrypted");
    currentEdit = u.u32(16);
  }
  std::string text;
  Result<std::string> ordered = fail("ppt: no current user");
  if (currentEdit) ordered = reader.inSlideOrder(*currentEdit);
  if (!ordered) reader.resetBudget();
  text = ordered ? std::move(*ordered) : reader.inStreamOrder();
  text = tidyLines(text);
  if (text.empty()) return fail("ppt: no slide text");
  return text;
  });
}

Result<std::string> pptText(const std::string& path, int64_t maxBytes) {
  auto data = platform::readFileUpTo(path, maxBytes);
  if (!data) return std::unexpected(data.error());
  return presentationText(std::move(*data));
}

}  // namespace extract
