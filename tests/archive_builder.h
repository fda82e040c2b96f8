// Builds small archives for tests through libarchive's writer: zip, 7z and
// tar, plain or compressed, members in the order given.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

using Members = std::vector<std::pair<std::string, std::string>>;

enum class ArchiveKind { Zip, SevenZip, Tar, TarGz, TarXz };

struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Member names are written as UTF-8. The writer turns names into UTF-16
// (7z) from the charset of the thread's locale, made UTF-8 for the write.
inline void writeArchive(const std::string& path, ArchiveKind kind, const Members& members) {
  struct Utf8Locale {
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    locale_t old = loc ? ::uselocale(loc) : nullptr;
    ~Utf8Locale() {
      if (!loc) return;
      ::uselocale(old);
      ::freelocale(loc);
    }
  } utf8;
  std::unique_ptr<archive, ArchiveWriteFree> a(archive_write_new());
  switch (kind) {
    case ArchiveKind::Zip: archive_write_set_format_zip(a.get()); break;
    case ArchiveKind::SevenZip: archive_write_set_format_7zip(a.get()); break;
    case ArchiveKind::Tar: archive_write_set_format_pax_restricted(a.get()); break;
    case ArchiveKind::TarGz:
      archive_write_set_format_pax_restricted(a.get());
      archive_write_add_filter_gzip(a.get());
      break;
    case ArchiveKind::TarXz:
      archive_write_set_format_pax_restricted(a.get());
      archive_write_add_filter_xz(a.get());
      break;
  }
  if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("archive_write_open " + path);
  }
  for (const auto& [name, data] : members) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(data.size()));
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) throw std::runtime_error("header " + name);
    if (!data.empty() && archive_write_data(a.get(), data.data(), data.size()) < 0) {
      throw std::runtime_error("data " + name);
    }
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) throw std::runtime_error("archive_write_close " + path);
}

}  // namespace testutil
