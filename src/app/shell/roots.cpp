/*
 * Builds the folder lists for index runs. Priority folders start as candidates from a PriorityEnv
 * and are filtered by a folder test; drive roots come from the mount table or from the Windows
 * drive letters. hotRoots joins the priority and custom folders, collectRoots adds the drives, and
 * both end in dedupRoots, where the order of the list decides which root survives. allDrives and
 * environmentPriorityEnv read the real machine, while the others work on their arguments.
 */
#include "app/shell/roots.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unordered_set>

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace app {

using platform::PathStyle;

std::vector<std::string> priorityCandidates(const PriorityEnv& env, PathStyle style) {
  std::vector<std::string> out;
  if (env.home.empty()) return out;
  if (env.userDirs.empty()) {
    for (const char* name : {"Desktop", "Documents", "Downloads"}) {
      out.push_back(platform::joinPath(env.home, name, style));
    }
  } else {
    // Given user folders replace the three default names completely; the two sets are not mixed.
    for (const auto& d : env.userDirs) out.push_back(platform::cleanPath(d, style));
  }
  out.push_back(platform::joinPath(env.home, "xwechat_files", style));
  if (!env.oneDrive.empty()) {
    // The OneDrive folder goes before its subfolders, so dedupRoots later drops those whenever the
    // folder itself is in the list.
    out.push_back(env.oneDrive);
    for (const char* name : {"Desktop", "Documents", "Downloads"}) {
      out.push_back(platform::joinPath(env.oneDrive, name, style));
    }
  }
  return out;
}

std::vector<std::string> priorityRoots(const PriorityEnv& env, const IsDirFn& isDir,
                                       PathStyle style) {
  std::vector<std::string> out;
  for (auto& c : priorityCandidates(env, style)) {
    if (isDir(c)) out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> dedupRoots(const std::vector<std::string>& candidates, PathStyle style) {
  std::vector<std::string> keys, out;
  for (const auto& c : candidates) {
    // Keys serve only for comparing; the output keeps the candidate's own spelling.
    std::string key = platform::rootKey(c, style);
    const bool hidden = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
      // The test runs one way: a later folder inside a kept one is dropped, but a later parent is
      // kept too. With "/home/u/Documents" followed by "/", both stay; in the opposite order only
      // "/" does. Swapping the arguments would remove the drives from collectRoots' result.
      return k == key || platform::keyInside(key, k, style);
    });
    if (hidden) continue;
    keys.push_back(std::move(key));
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> hotRoots(const std::vector<std::string>& priority,
                                  const std::vector<std::string>& customDirs, PathStyle style) {
  std::vector<std::string> all = priority;
  all.insert(all.end(), customDirs.begin(), customDirs.end());
  return dedupRoots(all, style);
}

std::vector<std::string> collectRoots(const std::vector<std::string>& priority,
                                      const std::vector<std::string>& customDirs,
                                      const std::vector<std::string>& drives, PathStyle style) {
  // Priority folders must come first: with the drives ahead of them, dedupRoots would swallow them
  // into the drive roots and they would lose their place at the front.
  std::vector<std::string> all = priority;
  all.insert(all.end(), customDirs.begin(), customDirs.end());
  all.insert(all.end(), drives.begin(), drives.end());
  return dedupRoots(all, style);
}

std::vector<std::string> effectiveRoots(const std::string& scopePrefix,
                                        const std::vector<std::string>& collected) {
  if (!scopePrefix.empty()) return {scopePrefix};
  return collected;
}

bool customDirKnown(const std::vector<std::string>& customDirs, std::string_view path,
                    PathStyle style) {
  // Folded once here; each custom folder is folded the same way in the loop, so both sides of the
  // comparison always have the same form.
  const std::string want = style == PathStyle::Windows ? platform::unicodeLower(path)
                                                       : std::string(path);
  for (const auto& d : customDirs) {
    if ((style == PathStyle::Windows ? platform::unicodeLower(d) : d) == want) return true;
  }
  return false;
}

namespace {

// Mount points escape blanks, tabs, line feeds and backslashes as \ooo.
std::string unescapeMount(std::string_view s) {
  auto oct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs three octal digits after the backslash; a shorter or different sequence is
    // copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) &&
        oct(s[i + 2]) && oct(s[i + 3])) {
      // For "\040" this gives 0*64 + 4*8 + 0 = 32, a blank. The index then skips the three digits
      // and the loop's own step passes the backslash.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Splits at blanks, with a run of blanks counting as one separator. The views point into line, so
// its text must outlive them. Unescaping has to wait until after the split, or a blank in a mount
// point would break the field in two.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool networkFs(std::string_view type) {
  static const std::set<std::string_view> kNet{"nfs",  "nfs4", "cifs", "smb3", "smbfs",
                                               "ncpfs", "afs", "9p",   "ceph", "glusterfs"};
  // The dot matters: "fuseblk", the type of FUSE file systems on a block device, does not match
  // and stays a local drive.
  return kNet.contains(type) || type.starts_with("fuse.");
}

// Whether a mount point lies in or under one of the system's own folders.
bool insideSystemFolder(const std::string& mount) {
  std::string p = mount;
  // Tests the mount point, then each parent: "/a/b/c", "/a/b", "/a". The slash at position 0 ends
  // the loop, so "/" itself is never tested.
  while (p.size() > 1) {
    if (platform::skipDir(p, PathStyle::Posix)) return true;
    size_t cut = p.rfind('/');
    if (cut == std::string::npos || cut == 0) break;
    p.resize(cut);
  }
  return false;
}

}  // namespace

std::vector<std::string> mountedDrives(std::string_view mountinfo, const IsDirFn& isDir) {
  // The set gives path order and folds several mounts on the same point into one entry.
  std::set<std::string> found;
  if (isDir("/")) found.insert("/");
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    size_t end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    std::string_view line = mountinfo.substr(pos, end - pos);
    pos = end + 1;
    auto f = fields(line);
    // id parent major:minor root mountpoint options [optional...] - type source super
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    // Guarantees that f[4], dash[1] and dash[2] exist. The number of optional fields varies, so
    // type and source can only be found by counting from the dash.
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 3) continue;
    const std::string_view type = dash[1];
    const std::string_view source = dash[2];
    // Requiring a source under /dev/ already drops file systems such as proc and tmpfs, whose
    // source is no device path.
    if (!source.starts_with("/dev/") || networkFs(type) || type == "squashfs") continue;
    std::string mount = unescapeMount(f[4]);
    // "/" was decided before the loop and needs no second look.
    if (mount.empty() || mount[0] != '/' || mount == "/") continue;
    if (insideSystemFolder(mount)) continue;
    if (!isDir(mount)) continue;
    found.insert(std::move(mount));
  }
  return {found.begin(), found.end()};
}

#ifdef _WIN32
std::vector<std::string> allDrives() {
  std::vector<std::string> out;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // GetDriveTypeW expects a root path with its trailing backslash.
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    const UINT type = GetDriveTypeW(root);
    if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) continue;
    // A removable drive can have a letter with no medium in it; its root then has no attributes
    // and is left out.
    const DWORD attrs = GetFileAttributesW(root);
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) continue;
    out.push_back(std::string{letter, ':', '\\'});
  }
  return out;
}
#else
std::vector<std::string> allDrives() {
  auto text = platform::readWholeFile("/proc/self/mountinfo");
  auto isDir = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // Without a readable mount table "/" is the only root.
  if (!text) return isDir("/") ? std::vector<std::string>{"/"} : std::vector<std::string>{};
  return mountedDrives(*text, isDir);
}
#endif

PriorityEnv environmentPriorityEnv() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  PriorityEnv e;
#ifdef _WIN32
  e.home = env("USERPROFILE");
#else
  e.home = env("HOME");
#endif
  e.oneDrive = env("OneDrive");
  return e;
}

bool hasNewDrive(const std::vector<std::string>& known, const std::vector<std::string>& now) {
  // Looks only for additions, by exact text: a drive that has gone away does not make the result
  // true.
  std::unordered_set<std::string> k(known.begin(), known.end());
  return std::any_of(now.begin(), now.end(), [&](const std::string& d) { return !k.contains(d); });
}

bool periodicRunIsFull(std::chrono::steady_clock::time_point lastFullRun,
                       std::chrono::steady_clock::time_point now, bool everFull) {
  // Before the first full run lastFullRun has no meaning, so everFull is checked first. Afterwards
  // 1799 seconds give false and 1800 give true.
  return !everFull || now - lastFullRun >= kFullRunEvery;
}

}  // namespace app
