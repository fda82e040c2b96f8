/*
 * Converts the settings record to and from JSON text and moves that text between memory and disk.
 * Loading reads the file, repairs its UTF-8, parses it and lets the take overloads overwrite a
 * default only where a key holds a usable value. Keys outside kKnownKeys travel as a JSON string
 * in OtherKeys, and encodeSettings merges them back at the end. Saving encodes the whole record
 * first and then hands it to the file replacement.
 */
#include "app/shell/settings.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/utf8.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "store/indexing/run_settings.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;

// Every key this version reads; any other is kept in OtherKeys.
constexpr std::string_view kKnownKeys[] = {
    "roots",       "custom_dirs",       "history",     "type_names",  "win_x",
    "win_y",       "win_w",             "win_h",       "win_max",     "col_widths",
    "auto_index",  "excluded_dirs",     "tray_hint_shown", "max_file_mb", "dialog_dir",
    "excluded_patterns", "date_filter", "date_from",   "date_to",     "size_filter",
    "size_min",    "size_max",          "sort_column", "sort_order",  "recognise_text"};

// Replaces every invalid UTF-8 byte by U+FFFD, so that one stray byte in a
// hand-edited path does not make the whole file unreadable.
std::string repairUtf8(std::string_view text) {
  if (common::validUtf8(text)) return std::string(text);
  std::string out;
  // U+FFFD takes three bytes in UTF-8 where the stray byte took one, so each replacement adds two;
  // the 16 spare bytes cover eight of them before the string has to grow.
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    auto d = common::decodeAt(text, i);
    common::appendUtf8(out, d.cp);
    i += d.len;
  }
  return out;
}

// Leaves out untouched when it returns false. The unsigned case must come first, because the
// library counts unsigned numbers as integers too: 18446744073709551615 read as int64_t would
// become -1 and pass the range check. Fractions are refused, even 3.0.
bool asInt(const Json& j, int& out) {
  if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (j.is_number_integer()) {
    auto v = j.get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  }
  return false;
}

bool asElement(const Json& j, std::string& out) {
  if (!j.is_string()) return false;
  out = j.get<std::string>();
  return true;
}

bool asElement(const Json& j, int& out) { return asInt(j, out); }

// A list is taken whole or not at all; null reads as empty.
template <class T>
void take(const Json& obj, const char* key, std::vector<T>& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (it->is_null()) {
    out.clear();
    return;
  }
  if (!it->is_array()) return;
  // Elements are gathered aside, so that a bad one leaves out as it was: ["a", 1] read into a
  // string list changes nothing.
  std::vector<T> v;
  for (const auto& e : *it) {
    T x{};
    if (!asElement(e, x)) return;
    v.push_back(std::move(x));
  }
  out = std::move(v);
}

void take(const Json& obj, const char* key, int& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  int n = 0;
  if (asInt(*it, n)) out = n;
}

void take(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it != obj.end()) asElement(*it, out);
}

void take(const Json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  // Numbers and strings are not converted: 1 or "true" keeps the present value.
  if (it != obj.end() && it->is_boolean()) out = it->get<bool>();
}

}  // namespace

Settings decodeSettings(std::string_view text) {
  Settings s;
  // With exceptions off, invalid JSON gives a discarded value, which is no object, so the reading
  // below is skipped and the defaults stay.
  Json j = Json::parse(repairUtf8(text), nullptr, /*allow_exceptions=*/false);
  if (j.is_object()) {
    take(j, "roots", s.Roots);
    take(j, "custom_dirs", s.CustomDirs);
    take(j, "history", s.History);
    take(j, "type_names", s.TypeNames);
    take(j, "win_x", s.WinX);
    take(j, "win_y", s.WinY);
    take(j, "win_w", s.WinW);
    take(j, "win_h", s.WinH);
    take(j, "win_max", s.WinMax);
    take(j, "col_widths", s.ColWidths);
    take(j, "auto_index", s.AutoIndex);
    take(j, "excluded_dirs", s.ExcludedDirs);
    take(j, "tray_hint_shown", s.TrayHintShown);
    take(j, "max_file_mb", s.MaxFileMB);
    take(j, "dialog_dir", s.DialogDir);
    take(j, "excluded_patterns", s.ExcludedPatterns);
    take(j, "date_filter", s.DateFilter);
    take(j, "date_from", s.DateFrom);
    take(j, "date_to", s.DateTo);
    take(j, "size_filter", s.SizeFilter);
    take(j, "size_min", s.SizeMin);
    take(j, "size_max", s.SizeMax);
    take(j, "sort_column", s.SortColumn);
    take(j, "sort_order", s.SortOrder);
    take(j, "recognise_text", s.RecogniseText);
    Json other = Json::object();
    for (const auto& [key, value] : j.items()) {
      // A new setting must be listed in kKnownKeys as well. Otherwise it also lands in OtherKeys,
      // and when encodeSettings leaves the key out for an empty value, the old value is written
      // back from there.
      if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) == std::end(kKnownKeys)) {
        other[key] = value;
      }
    }
    if (!other.empty()) s.OtherKeys = other.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  // Files from versions before the switch existed have updates on.
  if (text.find("\"auto_index\"") == std::string_view::npos) s.AutoIndex = true;
  // Older versions kept the custom folders under "roots".
  if (s.CustomDirs.empty() && !s.Roots.empty()) s.CustomDirs = s.Roots;
  return s;
}

std::string encodeSettings(const Settings& s) {
  // The ordered JSON type keeps insertion order, so the order of these assignments is the order of
  // keys in the file.
  Json j = Json::object();
  j["roots"] = s.Roots;
  j["custom_dirs"] = s.CustomDirs;
  j["history"] = s.History;
  j["type_names"] = s.TypeNames;
  j["win_x"] = s.WinX;
  j["win_y"] = s.WinY;
  j["win_w"] = s.WinW;
  j["win_h"] = s.WinH;
  j["win_max"] = s.WinMax;
  j["col_widths"] = s.ColWidths;
  j["auto_index"] = s.AutoIndex;
  j["excluded_dirs"] = s.ExcludedDirs;
  j["tray_hint_shown"] = s.TrayHintShown;
  j["max_file_mb"] = s.MaxFileMB;
  // Left out until used, so a file of an earlier version reads back as it was.
  if (!s.DialogDir.empty()) j["dialog_dir"] = s.DialogDir;
  if (!s.ExcludedPatterns.empty()) j["excluded_patterns"] = s.ExcludedPatterns;
  auto textKey = [&](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  textKey("date_filter", s.DateFilter);
  textKey("date_from", s.DateFrom);
  textKey("date_to", s.DateTo);
  textKey("size_filter", s.SizeFilter);
  textKey("size_min", s.SizeMin);
  textKey("size_max", s.SizeMax);
  // The order means nothing without a column, so both keys are written or neither; when absent,
  // decoding leaves -1 and 0.
  if (s.SortColumn >= 0) {
    j["sort_column"] = s.SortColumn;
    j["sort_order"] = s.SortOrder;
  }
  if (!s.RecogniseText) j["recognise_text"] = false;
  if (!s.OtherKeys.empty()) {
    // OtherKeys is a plain string that could hold anything; text that does not parse to an object
    // is dropped and the rest is still saved.
    const Json other = Json::parse(s.OtherKeys, nullptr, /*allow_exceptions=*/false);
    if (other.is_object()) {
      for (const auto& [key, value] : other.items()) {
        // The record's own values win over a kept key of the same name.
        if (!j.contains(key)) j[key] = value;
      }
    }
  }
  return j.dump(1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

Settings loadSettings(const std::string& path) {
  auto text = platform::readWholeFile(path);
  if (!text) return Settings{};
  return decodeSettings(*text);
}

common::Status saveSettings(const std::string& path, const Settings& s,
                            const std::function<void()>& beforeRename) {
  return platform::replaceFile(path, encodeSettings(s), beforeRename);
}

int64_t maxFileBytes(int maxFileMB) {
  if (maxFileMB < 1) return store::kDefaultMaxFileSize;
  // The 64-bit minimum makes the product 64-bit too: 2048 × 1048576 is 2147483648, one more than a
  // 32-bit int can hold.
  return std::min<int64_t>(maxFileMB, store::kMaxFileMBCeiling) * 1048576;
}

}  // namespace app
