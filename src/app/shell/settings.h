// The persisted settings record and its file settings.json.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace app {

// One record for the whole process; fields in the order of the file's keys.
struct Settings {
  std::vector<std::string> Roots;       // custom folders as older versions stored them
  std::vector<std::string> CustomDirs;  // the user's own folders to index
  std::vector<std::string> History;     // search history, most recent first
  std::vector<std::string> TypeNames;   // chosen type groups
  int WinX = 0;
  int WinY = 0;
  int WinW = 0;
  int WinH = 0;
  bool WinMax = false;
  std::vector<int> ColWidths;
  bool AutoIndex = true;
  std::vector<std::string> ExcludedDirs;
  bool TrayHintShown = false;
  int MaxFileMB = 0;  // below 1 means 64
  std::string DialogDir;  // where the last file dialog was left; written only once set
  // The keys below are written only once set, like dialog_dir.
  std::vector<std::string> ExcludedPatterns;  // name patterns never to index
  std::string DateFilter;  // the date choice's key; empty: any time
  std::string DateFrom, DateTo;  // a custom date range, YYYY-MM-DD; an empty end is today
  std::string SizeFilter;  // the size choice's key; empty: any size
  std::string SizeMin, SizeMax;  // a custom size range as typed (500K, 1.5M); empty: open
  // The result table's sort: a column (名称 0 … 类型 3), -1 for the search's
  // own order; and 0 ascending, 1 descending. Written only while sorted.
  int SortColumn = -1;
  int SortOrder = 0;
  // Recognising the text of scanned pages and images; written only when off.
  bool RecogniseText = true;
  // Keys of a later version, as JSON members, written back unchanged so
  // that using this version in between loses nothing.
  std::string OtherKeys;

  bool operator==(const Settings&) const = default;
};

// Decodes the file's text. Never fails: invalid JSON gives the defaults, a
// key of the wrong type is skipped, unknown keys are kept in OtherKeys.
Settings decodeSettings(std::string_view text);

// The file's bytes: all fourteen keys in order (then "dialog_dir" once a
// file dialog has been used, the exclude patterns and the date and size
// choices once set, "sort_column" and "sort_order" while the results are
// sorted by a column, "recognise_text" while it is off, and last the keys
// kept in OtherKeys), one per line,
// indented by one space per level, no byte-order mark, no final line feed.
std::string encodeSettings(const Settings& s);

// Reads path; an unreadable file gives the defaults.
Settings loadSettings(const std::string& path);

// Replaces path with the encoded record through a temporary file, so a
// crash during the save leaves the previous file whole. Callers drop the error.
// beforeRename runs once the new content is on the disk (tests stop there).
common::Status saveSettings(const std::string& path, const Settings& s,
                            const std::function<void()>& beforeRename = {});

// The store's size limit for a MaxFileMB value: below 1 counts as 64 MB,
// and a hand-edited value above the ceiling counts as the ceiling.
int64_t maxFileBytes(int maxFileMB);

}  // namespace app
