// Folder listing with each entry's kind, size and modification time, and
// the identity of a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class EntryKind { File, Folder, Link, Other };

struct FileStat {
  int64_t mtime;  // whole seconds since 1970
  int64_t size;
  bool regular;   // a plain file (not a device, pipe or socket)
};

struct DirEntry {
  std::string name;
  EntryKind kind;
  // A file's size and time, read with the listing when it was asked for:
  // through the open folder, not by the whole path again.
  std::optional<FileStat> stat;
};

// Why a folder could not be listed, as far as a caller acts on it: a
// folder gone or refused is no longer the user's to index; any other
// failure (an I/O error, a network share that stopped answering) may pass.
enum class ListFailure { Gone, Denied, Unreadable };

// The failure an errno of opening or reading a folder stands for.
ListFailure listFailureOf(int err);

using Listing = std::expected<std::vector<DirEntry>, ListFailure>;
using ListFolderFn = std::function<Listing(const std::string& dir)>;

// Which files of a listing get their stat read beside their names, by name.
using WantStatFn = std::function<bool(std::string_view name)>;

// The entries of a folder sorted by name ("." and ".." left out), or why
// it could not be listed; a read that fails halfway fails the whole listing.
// Files that wantStat accepts come with their stat (none when it could not
// be read: the file went between the listing and the stat).
Listing listFolderWhy(const std::string& dir, const WantStatFn& wantStat = {});

// listFolderWhy without the reason.
std::optional<std::vector<DirEntry>> listFolder(const std::string& dir);

// Whether path is a folder that can be listed now.
bool canListFolder(const std::string& path);

// Size and time of a folder entry without following a link.
std::optional<FileStat> statEntry(const std::string& path);

// The identity of a folder: no two folders share one while both exist.
struct DirKey {
  uint64_t dev;
  uint64_t ino;
  bool operator==(const DirKey&) const = default;
};
struct DirKeyHash {
  size_t operator()(const DirKey& k) const {
    return std::hash<uint64_t>()(k.ino * 0x9E3779B97F4A7C15ull ^ k.dev);
  }
};
std::optional<DirKey> dirKey(const std::string& path);

}  // namespace platform
