/*
 * Reads folders through POSIX calls and turns errno into the few failures a caller acts on. A
 * listing opens the folder once, takes names and kinds from readdir, and stats an entry only where
 * its kind is unknown or the caller wants a file's size and time. Those stats go through the open
 * folder's descriptor, so they stay with that folder even if its path is renamed meanwhile.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dir_listing.h"

namespace platform {
namespace {

struct DirHandle {
  DIR* d;
  ~DirHandle() {
    if (d) closedir(d);
  }
};

FileStat statOf(const struct stat& st) {
  return FileStat{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_size),
                  S_ISREG(st.st_mode)};
}

EntryKind kindOf(mode_t m) {
  if (S_ISREG(m)) return EntryKind::File;
  if (S_ISDIR(m)) return EntryKind::Folder;
  if (S_ISLNK(m)) return EntryKind::Link;
  return EntryKind::Other;
}

}  // namespace

bool canListFolder(const std::string& path) {
  DirHandle h{opendir(path.c_str())};
  return h.d != nullptr;
}

ListFailure listFailureOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ListFailure::Gone;
    case EACCES:
    case EPERM: return ListFailure::Denied;
    default: return ListFailure::Unreadable;
  }
}

Listing listFolderWhy(const std::string& dir, const WantStatFn& wantStat) {
  DirHandle h{opendir(dir.c_str())};
  if (!h.d) return std::unexpected(listFailureOf(errno));
  const int fd = dirfd(h.d);
  std::vector<DirEntry> out;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells the two apart.
    errno = 0;
    dirent* e = readdir(h.d);
    if (!e) {
      // A listing cut short would pass for a folder whose files vanished.
      if (errno != 0) return std::unexpected(listFailureOf(errno));
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind;
    struct stat st {};
    bool statted = false;
    switch (e->d_type) {
      case DT_REG: kind = EntryKind::File; break;
      case DT_DIR: kind = EntryKind::Folder; break;
      case DT_LNK: kind = EntryKind::Link; break;
      case DT_UNKNOWN: {
        // Some file systems leave the type unknown. The stat read here also serves the size and
        // time below; an entry gone by now is skipped.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        statted = true;
        kind = kindOf(st.st_mode);
        break;
      }
      default: kind = EntryKind::Other;
    }
    std::optional<FileStat> fs;
    if (kind == EntryKind::File && wantStat && wantStat(name)) {
      if (statted || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) fs = statOf(st);
    }
    out.push_back({std::move(name), kind, fs});
  }
  // Compares bytes, so "B" sorts before "a".
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::optional<std::vector<DirEntry>> listFolder(const std::string& dir) {
  auto l = listFolderWhy(dir);
  if (!l) return std::nullopt;
  return std::move(*l);
}

std::optional<FileStat> statEntry(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return statOf(st);
}

std::optional<DirKey> dirKey(const std::string& path) {
  // c_str() ends at the first NUL: "a\0b" would be looked up as "a" and return another folder's
  // key.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  // stat follows links, so a link to a folder gives that folder's key.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DirKey{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace platform
