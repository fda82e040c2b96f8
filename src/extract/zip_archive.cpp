/*
 * Reads zip entries through libzip as streams under two limits on inflated bytes, one for each
 * stream and one for the archive as a whole. The archive keeps a Budget on the heap, and its
 * streams draw on it through a pointer, so the archive must outlive them. A stream that meets a
 * limit with data left ends like a finished one but sets its cut flag, and the first cut leaves a
 * note with the archive. Callers have to check that flag after an empty read to tell the two
 * apart.
 */
#include "extract/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/utf8.h"

namespace extract {

namespace zip_detail {
// What the archive may still inflate, and the note of the first cut.
struct Budget {
  ZipBounds bounds;
  // Shared by all streams and never refilled, so reading an entry twice is charged twice.
  size_t left = bounds.archive;
  std::string cutNote;
};
}  // namespace zip_detail

namespace {

constexpr zip_uint64_t kZipReserveMax = 64u << 20;

// libzip's messages start with a capital ("Not a zip archive").
std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

std::string openError(const std::string& path, int code) {
  if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT) {
    // errno is taken before any string is built, as that could change it. ZIP_ER_NOENT states its
    // own cause, and an errno of zero is shown as an I/O error.
    int sys = code == ZIP_ER_NOENT ? ENOENT : errno;
    return "open " + path + ": " + std::strerror(sys != 0 ? sys : EIO);
  }
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  // The message is copied out before zip_error_fini releases what it may point into.
  std::string msg = "zip: " + lowerFirst(zip_error_strerror(&err));
  zip_error_fini(&err);
  return msg;
}

// Whole mebibytes are shortened: 3145728 gives "3 MiB", while 1500000 gives "1500000 bytes".
std::string size(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// Discarding closes the archive without writing anything back.
void ZipArchive::Close::operator()(zip* z) const { zip_discard(z); }
void ZipEntryStream::Close::operator()(zip_file* f) const { zip_fclose(f); }

ZipEntryStream::~ZipEntryStream() = default;

// Returns 0 both at the end and at a cut. n must be above zero, because a zero is taken as a limit
// reached.
common::Result<size_t> ZipEntryStream::read(char* buf, size_t n) {
  if (cut_) return 0;
  n = std::min({n, left_, budget_->left});
  if (n == 0) {
    // At a bound: one byte more tells a cut entry from one that ends here.
    char probe;
    // An entry exactly as long as its limit gives 0 here and isn't marked as cut. A byte that does
    // arrive is thrown away, which is harmless as the stream ends there.
    zip_int64_t more = zip_fread(file_.get(), &probe, 1);
    if (more < 0) {
      return common::fail("zip: read " + name_ + ": " + lowerFirst(zip_file_strerror(file_.get())));
    }
    if (more == 0) return 0;
    cut_ = true;
    if (budget_->cutNote.empty()) {
      // When both limits are used up at once, the entry's is the one named.
      budget_->cutNote = left_ == 0 ? "zip: " + name_ + " inflates to more than " + size(budget_->bounds.entry)
                                    : "zip: package inflates to more than " + size(budget_->bounds.archive);
    }
    return 0;
  }
  zip_int64_t got = zip_fread(file_.get(), buf, n);
  if (got < 0) {
    return common::fail("zip: read " + name_ + ": " + lowerFirst(zip_file_strerror(file_.get())));
  }
  left_ -= static_cast<size_t>(got);
  budget_->left -= static_cast<size_t>(got);
  return static_cast<size_t>(got);
}

ZipArchive::ZipArchive(zip* z, ZipBounds bounds)
    : zip_(z), budget_(std::make_unique<zip_detail::Budget>(zip_detail::Budget{bounds, bounds.archive, {}})) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

const std::string& ZipArchive::cutNote() const { return budget_->cutNote; }
// True as soon as the total is used up, even if no entry was cut.
bool ZipArchive::spent() const { return budget_->left == 0; }

common::Result<ZipArchive> ZipArchive::open(const std::string& path, ZipBounds bounds) {
  // Cleared so that openError can't report a value left by an earlier call.
  errno = 0;
  int code = 0;
  zip* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (z == nullptr) return common::fail(openError(path, code));
  ZipArchive a(z, bounds);
  zip_int64_t n = zip_get_num_entries(z, 0);
  a.names_.reserve(n > 0 ? static_cast<size_t>(n) : 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    // An entry without a name still takes a slot, keeping positions here equal to libzip's
    // indexes.
    a.names_.emplace_back(name != nullptr ? name : "");
  }
  return a;
}

std::optional<size_t> ZipArchive::find(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  return std::nullopt;
}

common::Result<ZipEntryStream> ZipArchive::stream(size_t index) const {
  if (index >= names_.size()) return common::fail("zip: no entry " + std::to_string(index));
  zip_file* f = zip_fopen_index(zip_.get(), index, 0);
  if (f == nullptr) {
    return common::fail("zip: open " + names_[index] + ": " +
                        lowerFirst(zip_error_strerror(zip_get_error(zip_.get()))));
  }
  // Each stream starts with the full entry limit, even for an entry opened before; only the
  // archive's total carries over.
  return ZipEntryStream(f, names_[index], budget_.get(), budget_->bounds.entry);
}

// Unlike a stream, this gives the whole entry or an error: a cut fails with the archive's note,
// which may name an entry cut earlier.
common::Result<std::string> ZipArchive::read(size_t index, size_t limit) const {
  auto s = stream(index);
  if (!s) return std::unexpected(s.error());
  std::string out;
  // The declared size only sizes the first allocation, within a bound that
  // a false claim cannot push memory past.
  zip_stat_t st;
  if (zip_stat_index(zip_.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
    out.reserve(static_cast<size_t>(std::min<zip_uint64_t>({st.size, limit, kZipReserveMax})));
  }
  char buf[1 << 16];
  for (;;) {
    auto n = s->read(buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      if (!s->cut()) break;
      return common::fail(cutNote());
    }
    // Tested before appending, so the result never exceeds limit; an entry of exactly that size
    // passes.
    if (out.size() + *n > limit) {
      return common::fail("zip: entry " + names_[index] + " larger than " +
                          std::to_string(limit) + " bytes");
    }
    out.append(buf, *n);
  }
  return out;
}

}  // namespace extract
