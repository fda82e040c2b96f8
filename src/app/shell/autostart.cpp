/*
 * Switches the program's start at login on or off and tells which it is: through a value under the
 * user's Run key on Windows, elsewhere through a desktop entry file in the autostart folder.
 * autostartEntry() writes the entry with quoteExecArg(), and entryProgram() undoes that quoting
 * layer by layer in reverse, so the two have to change together. An entry under an older name also
 * counts as on when it points to the same folder, and setAutoStart() removes it whichever way it
 * switches.
 */
#include "app/shell/autostart.h"

#include <cstdlib>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace app {
namespace {

// The value of key on its own line in the [Desktop Entry] group, as written.
std::optional<std::string> entryValue(std::string_view text, std::string_view key) {
  bool inGroup = false;
  size_t pos = 0;
  // The last line is read even without a line break: end becomes the text's size, and pos then
  // steps one past it and ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (line.starts_with('[')) {
      // Any other group header switches this off again, so a key of the same name in a later group
      // is not taken.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup || !line.starts_with(key)) continue;
    std::string_view rest = line.substr(key.size());
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    // The key was matched only as a prefix. For the key Name, the line "Name[de]=x" leaves
    // "[de]=x" here and is skipped.
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return std::string(rest);
  }
  return std::nullopt;
}

// Undoes the general escapes of a string value (\s \n \t \r \\).
std::string unescapeValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // Unknown escapes keep their backslash, so a single \" in a hand-written Exec line still
      // reaches entryProgram() as an escaped quote.
      default: out += '\\', out += v[i];
    }
  }
  return out;
}

std::string parentOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::optional<std::string> readEntry(const std::string& path) {
  auto text = platform::readWholeFile(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

// Two layers of escaping are applied. The path /opt/a$b becomes "/opt/a\$b" in the first loop and
// "/opt/a\\$b" in the second; a backslash in the path ends up as four.
common::Result<std::string> quoteExecArg(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own.
    if (c == '\n' || c == '\r') return common::fail("autostart: line break in path");
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';  // a literal percent, not a field code
    quoted += c;
  }
  quoted += '"';
  // The quoting rule applies inside a string value, whose own escape rule
  // doubles every backslash again.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

common::Result<std::string> autostartEntry(const std::string& exePath) {
  auto exec = quoteExecArg(exePath);
  if (!exec) return std::unexpected(exec.error());
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarnwick\n"
         "Comment=全文文件搜索\n"
         "Exec=" + *exec + " /background\n"
         "Icon=tarnwick\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> entryProgram(std::string_view entryText) {
  // A missing key compares unequal to either text, so an entry without these keys counts as
  // switched on.
  if (entryValue(entryText, "Hidden") == "true") return std::nullopt;
  if (entryValue(entryText, "X-GNOME-Autostart-enabled") == "false") return std::nullopt;
  auto raw = entryValue(entryText, "Exec");
  if (!raw) return std::nullopt;
  const std::string exec = unescapeValue(*raw);
  std::string arg;
  size_t i = 0;
  if (exec.starts_with('"')) {
    bool closed = false;
    for (i = 1; i < exec.size(); ++i) {
      // Inside the quotes a backslash makes the next character literal, so an escaped quote does
      // not end the argument.
      if (exec[i] == '\\' && i + 1 < exec.size()) {
        arg += exec[++i];
      } else if (exec[i] == '"') {
        closed = true;
        break;
      } else {
        arg += exec[i];
      }
    }
    if (!closed) return std::nullopt;
  } else {
    // Without a space, end is npos and substr takes the whole text.
    const size_t end = exec.find(' ');
    arg = exec.substr(0, end);
  }
  std::string program;
  for (size_t k = 0; k < arg.size(); ++k) {
    program += arg[k];
    // A doubled percent sign becomes one, as quoteExecArg() doubled it; a single one stays as it
    // is.
    if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
  }
  if (program.empty()) return std::nullopt;
  return program;
}

bool autostartOn(const std::optional<std::string>& current, const std::optional<std::string>& legacy,
                 const std::string& exePath) {
  if (exePath.empty()) return false;
  // The current entry has to name exactly this executable, so one left by a copy in another folder
  // does not count.
  if (current) {
    if (auto p = entryProgram(*current); p && *p == exePath) return true;
  }
  if (legacy) {
    // Older versions lived in the same folder under another name.
    if (auto p = entryProgram(*legacy); p && parentOf(*p) == parentOf(exePath)) return true;
  }
  return false;
}

std::string autostartDir() {
  // Only an absolute path is accepted; a relative or empty XDG_CONFIG_HOME falls through to HOME.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    return std::string(x) + "/autostart";
  }
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
    return std::string(h) + "/.config/autostart";
  }
  // Passed on as dir, the empty text makes autoStartEnabled() answer false and setAutoStart()
  // fail.
  return {};
}

#ifdef _WIN32
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring wide(const std::string& s) {
  // MultiByteToWideChar fails for a length of 0, so empty text is answered before the call.
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The data of a REG_SZ value under the Run key; none when it is missing.
std::optional<std::wstring> runValue(const wchar_t* name) {
  DWORD bytes = 0;
  // The first call only asks for the size in bytes, which the second call then takes as the size
  // of its buffer.
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, data.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts the text at its first null character, dropping the terminator and the spare room.
  data.resize(wcslen(data.c_str()));
  return data;
}

}  // namespace

// The per-user Run key: a "Tarnwick" REG_SZ value whose data is the quoted
// path and " /background"; an older "Lumbrake" value counts when it names
// the executable's folder, and is only ever removed.
bool autoStartEnabled(const std::string& exePath, const std::string&) {
  if (exePath.empty()) return false;
  const std::wstring exe = wide(exePath);
  // The path is searched for within the data, because quotes and the argument surround it.
  if (auto v = runValue(L"Tarnwick"); v && v->find(exe) != std::wstring::npos) return true;
  const size_t cut = exe.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? exe : exe.substr(0, cut);
  if (auto v = runValue(L"Lumbrake")) return v->find(folder) != std::wstring::npos;
  return false;
}

common::Status setAutoStart(bool on, const std::string& exePath, const std::string&) {
  if (exePath.empty()) return common::fail("autostart: no executable");
  LSTATUS rc = ERROR_SUCCESS;
  if (on) {
    const std::wstring data = L"\"" + wide(exePath) + L"\" /background";
    HKEY key = nullptr;
    rc = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                         nullptr);
    if (rc == ERROR_SUCCESS) {
      rc = RegSetValueExW(key, L"Tarnwick", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(key);
    }
  } else {
    rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Tarnwick");
    // Switching off what was not on counts as success.
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  }
  // Needed when switching off too: a remaining older value could still make autoStartEnabled()
  // answer true.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Lumbrake");
  if (rc != ERROR_SUCCESS) return common::fail("autostart: registry error " + std::to_string(rc));
  return {};
}

#else
bool autoStartEnabled(const std::string& exePath, const std::string& dir) {
  if (dir.empty()) return false;
  return autostartOn(readEntry(dir + "/" + std::string(kAutostartFile)),
                     readEntry(dir + "/" + std::string(kLegacyAutostartFile)), exePath);
}

common::Status setAutoStart(bool on, const std::string& exePath, const std::string& dir) {
  if (dir.empty() || exePath.empty()) return common::fail("autostart: no folder");
  namespace fs = std::filesystem;
  std::error_code ec;
  common::Status result;
  const std::string current = dir + "/" + std::string(kAutostartFile);
  if (on) {
    auto text = autostartEntry(exePath);
    if (!text) {
      result = std::unexpected(text.error());
    } else {
      fs::create_directories(dir, ec);
      result = platform::replaceFile(current, *text);
    }
  } else {
    // A file that is already missing sets no error, so switching off twice succeeds.
    fs::remove(current, ec);
    if (ec) result = common::fail("autostart: " + ec.message());
  }
  // The older entry goes in both directions, or it could keep autostart on after switching off. A
  // failure here is not part of the result.
  fs::remove(dir + "/" + std::string(kLegacyAutostartFile), ec);
  return result;
}

#endif

}  // namespace app
