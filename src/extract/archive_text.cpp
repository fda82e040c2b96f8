// Archives through libarchive. Members of an indexed kind are written to a
// private scratch folder one at a time and read there by their own readers,
// which take a path; the file is gone before the next member is read.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/formats.h"
#include "extract/reader_notes.h"
#include "extract/readers.h"
#include "extract/scratch_dir.h"
#include "extract/text.h"

namespace extract {
namespace {

using common::Result;
using common::Status;

// libarchive writes member names stored as UTF-16 (7z, rar) in the charset
// of the thread's locale; during a read that is UTF-8, whatever locale the
// process runs in.
class Utf8Names {
 public:
  Utf8Names() : loc_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (loc_ != nullptr) old_ = ::uselocale(loc_);
  }
  ~Utf8Names() {
    if (loc_ == nullptr) return;
    ::uselocale(old_);
    ::freelocale(loc_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t loc_;
  locale_t old_ = nullptr;
};

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string archiveError(archive* a) {
  const char* m = archive_error_string(a);
  std::string msg = m != nullptr ? m : "unreadable archive";
  if (!msg.empty() && msg[0] >= 'A' && msg[0] <= 'Z') msg[0] = static_cast<char>(msg[0] - 'A' + 'a');
  return "archive: " + msg;
}

// Only the formats and compressions of the indexed kinds, all read by the
// library itself: no outside program is ever started.
Result<ArchivePtr> openArchive(const std::string& path) {
  ArchivePtr a(archive_read_new());
  if (!a) return common::fail("archive: out of memory");
  archive* r = a.get();
  archive_read_support_filter_gzip(r);
  archive_read_support_filter_xz(r);
  archive_read_support_format_zip(r);
  archive_read_support_format_7zip(r);
  archive_read_support_format_rar(r);
  archive_read_support_format_rar5(r);
  archive_read_support_format_tar(r);
  if (archive_read_open_filename(r, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return common::fail(archiveError(r));
  }
  return a;
}

// As stored when it is UTF-8 (flagged so, or converted from UTF-16 by the
// library), else GBK: Chinese archives made on Windows store the code
// page's bytes without a flag.
std::string memberName(archive_entry* e) {
  const char* raw = archive_entry_pathname(e);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(e);
  if (raw == nullptr) return {};
  const std::string_view s(raw);
  return common::validUtf8(s) ? std::string(s) : decodeGbk(s);
}

std::string mib(int64_t bytes) {
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A note on a member: "archive: NAME: what", the reason's own prefix
// dropped when it is the same.
void noteMember(const std::string& name, std::string_view why) {
  if (why.starts_with("archive: ")) why.remove_prefix(9);
  note("archive: " + name + ": " + std::string(why));
}

// What one archive and the archives inside it may still take, and the
// text so far.
struct Walk {
  ScratchDir& dir;
  int64_t memberMax;
  int64_t bytesLeft = kArchiveBytes;
  size_t members = 0;
  bool stopped = false;  // a bound of the whole was reached
  std::string out;
  size_t chars = 0;

  bool full() const { return chars >= kTextCap; }
  void add(std::string_view t) {
    out += t;
    chars += common::countChars(t);
  }
  void spend(int64_t bytes) {
    bytesLeft -= bytes;
    if (bytesLeft < 0 && !stopped) {
      stopped = true;
      note("archive: inflates to more than " + mib(kArchiveBytes) + " in all, the rest skipped");
    }
  }
};

Status readArchive(const std::string& path, const std::string& prefix, int depth, Walk& walk);

// A member passed over, or left after read bytes of it, still costs what
// reaching the next one inflates, except in a zip, whose members are
// reached through its directory: counted before the library inflates it.
void skip(archive* a, archive_entry* e, Walk& walk, int64_t read = 0) {
  const bool zip = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
  if (!zip && archive_entry_size_is_set(e) && archive_entry_size(e) > read) {
    walk.spend(archive_entry_size(e) - read);
  }
}

// The member's bytes into file, their count in got; false when it was
// passed over (too large, cut at the whole's bound).
Result<bool> copyMember(archive* a, const std::string& name, ScratchFile& file, Walk& walk, int64_t& got) {
  char buf[1 << 16];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) return common::fail(archiveError(a));
    got += n;
    walk.spend(n);
    if (walk.stopped) return false;
    if (got > walk.memberMax) {
      note("archive: " + name + " larger than " + mib(walk.memberMax) + ", skipped");
      return false;
    }
    if (auto st = file.write(std::string_view(buf, static_cast<size_t>(n))); !st) {
      return std::unexpected(st.error());
    }
  }
  if (auto st = file.finish(); !st) return std::unexpected(st.error());
  return true;
}

void readMember(archive* a, archive_entry* e, const std::string& name, int depth, Walk& walk) {
  const std::string ext = formatExt(name);
  const Format* format = formatOf(ext);
  if (format == nullptr) return skip(a, e, walk);
  const bool nested = format->Kind == FileKind::Archive;
  if (nested && depth >= 1) {
    note("archive: " + name + " nested too deep, skipped");
    return skip(a, e, walk);
  }
  if (archive_entry_is_encrypted(e)) {
    note("archive: " + name + " is encrypted, skipped");
    return skip(a, e, walk);
  }
  ScratchFile file(walk.dir.fileName(ext));
  if (!file.ok()) {
    noteMember(name, "no scratch file");
    return skip(a, e, walk);
  }
  int64_t got = 0;
  auto copied = copyMember(a, name, file, walk, got);
  if (!copied) {
    noteMember(name, copied.error().message);
    return;
  }
  if (!*copied) return skip(a, e, walk, got);
  if (nested) {
    if (auto st = readArchive(file.path(), name + "/", depth + 1, walk); !st) noteMember(name, st.error().message);
    return;
  }
  // A member that faults or fails is noted; its path line still tells
  // what the archive holds.
  auto text = common::guardFaults("extract panic: ", [&]() { return textAs(file.path(), ext, walk.memberMax); });
  walk.add(name);
  walk.add("\n");
  if (!text) {
    noteMember(name, text.error().message);
    return;
  }
  std::string_view t = *text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  if (t.empty()) return;
  walk.add(t);
  walk.add("\n");
}

Status readArchive(const std::string& path, const std::string& prefix, int depth, Walk& walk) {
  auto opened = openArchive(path);
  if (!opened) return std::unexpected(opened.error());
  archive* a = opened->get();
  bool any = false;
  while (!walk.full() && !walk.stopped) {
    archive_entry* e = nullptr;
    const int rc = archive_read_next_header(a, &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) {
      // A damaged archive gives what came before the damage.
      if (!any) return common::fail(archiveError(a));
      note(archiveError(a));
      break;
    }
    any = true;
    if (++walk.members > kArchiveMembers) {
      walk.stopped = true;
      note("archive: more than " + std::to_string(kArchiveMembers) + " members in all, the rest skipped");
      break;
    }
    if (archive_entry_filetype(e) != AE_IFREG) continue;
    readMember(a, e, prefix + memberName(e), depth, walk);
  }
  return {};
}

}  // namespace

Result<std::string> archiveText(const std::string& path, int64_t maxBytes) {
  return common::guardFaults("archive panic: ", [&]() -> Result<std::string> {
    const Utf8Names utf8;
    auto dir = ScratchDir::make();
    if (!dir) return common::wrap("archive: ", dir.error());
    Walk walk{*dir, std::min(maxBytes, kArchiveMemberBytes)};
    if (auto st = readArchive(path, "", 0, walk); !st) return std::unexpected(st.error());
    if (walk.chars > kTextCap) return common::firstChars(walk.out, kTextCap);
    return std::move(walk.out);
  });
}

}  // namespace extract
