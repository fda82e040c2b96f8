#include "app/preview/preview_text.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/utf8.h"
#include "extract/formats.h"
#include "store/search/regex.h"

namespace app::preview {

namespace {

std::vector<std::string> words(const std::string& query) {
  std::vector<std::string> out;
  std::string cur;
  const std::u32string q = toU32(query);
  for (char32_t c : q) {
    if (common::isSpace(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      common::appendUtf8(cur, c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

char32_t lower(char32_t c) { return static_cast<char32_t>(QChar::toLower(static_cast<char32_t>(c))); }

std::u32string lowered(std::u32string_view s) {
  std::u32string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

bool isHan(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

bool isDecimalDigit(char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; }

bool isSeparator(char32_t c) {
  static constexpr std::u32string_view kSeps = U" ，。、；：？！";
  return kSeps.find(c) != std::u32string_view::npos;
}

}  // namespace

std::u32string toU32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto d = common::decodeAt(utf8, i);
    out.push_back(d.cp);
    i += d.len;
  }
  return out;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) common::appendUtf8(out, c);
  return out;
}

std::string extOfPath(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return common::asciiLower(path.substr(dot));
}

bool gridKind(std::string_view path) {
  const extract::Format* f = extract::formatOf(extOfPath(path));
  return f != nullptr && f->Sheets != nullptr;
}

bool stringsPassKind(std::string_view ext) {
  static constexpr std::array<std::string_view, 8> kKinds{
      ".doc", ".ppt", ".xlsb", ".mobi", ".azw", ".azw3", ".djvu", ".mmap"};
  const std::string e = common::asciiLower(ext);
  return std::find(kKinds.begin(), kKinds.end(), e) != kKinds.end();
}

bool fromStringsPass(std::string_view content, std::string_view ext) {
  const std::string e = common::asciiLower(ext);
  if (e != ".doc" && e != ".ppt") return true;
  // Word and PowerPoint files have readers of their own; only when one
  // failed does the text come from the strings pass, which always meets the
  // name of the compound file's root among its strings.
  return content.find("Root Entry") != std::string_view::npos;
}

std::string unreadableNote(std::optional<int> why) {
  if (!why) return {};
  std::string reason;
  switch (*why) {
    case ENOENT:
    case ENOTDIR:
      reason = "文件已被删除或移走";
      break;
    case EACCES:
    case EPERM:
      reason = "没有读取这个文件的权限";
      break;
    default:
      reason = std::string("系统错误：") + std::strerror(*why);
  }
  return "（文件已不存在或无法读取：" + reason + "）";
}

std::string shortName(std::string_view name) {
  if (common::countChars(name) <= kNameCap) return std::string(name);
  return common::firstChars(name, kNameCap) + "…";
}

bool noiseLine(std::u32string_view line) {
  const size_t n = line.size();
  if (n < 40) return false;
  size_t plain = 0, other = 0, digitRun = 0, letterRun = 0, maxDigits = 0, maxLetters = 0;
  for (char32_t c : line) {
    const bool digit = isDecimalDigit(c);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    digitRun = digit ? digitRun + 1 : 0;
    letterRun = letter ? letterRun + 1 : 0;
    maxDigits = std::max(maxDigits, digitRun);
    maxLetters = std::max(maxLetters, letterRun);
    if (digit || letter || isSeparator(c)) {
      ++plain;
    } else if (!isHan(c)) {
      ++other;
    }
  }
  if (maxDigits >= 4 || maxLetters >= 3) return false;
  return other > n / 2 || plain < n / 12;
}

std::u32string readablePreview(std::u32string_view text) {
  if (text.find(U'\n') == std::u32string_view::npos) return std::u32string(text);
  std::u32string kept;
  bool dropped = false, anyKept = false;
  size_t pos = 0;
  while (true) {
    const size_t lf = text.find(U'\n', pos);
    const std::u32string_view line =
        text.substr(pos, lf == std::u32string_view::npos ? std::u32string_view::npos : lf - pos);
    if (noiseLine(line)) {
      dropped = true;
    } else {
      if (anyKept) kept += U'\n';
      kept += line;
      anyKept = true;
    }
    if (lf == std::u32string_view::npos) break;
    pos = lf + 1;
  }
  return dropped && anyKept ? kept : std::u32string(text);
}

std::u32string shownText(std::string_view content, std::string_view ext) {
  std::u32string text = toU32(content);
  if (text.size() > kPreviewCap) {
    text.resize(kPreviewCap);
    text += toU32(kCutNote);
  }
  if (stringsPassKind(ext) && fromStringsPass(content, ext)) text = readablePreview(text);
  std::u32string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    if (c == U'\n') out += U'\r';
    out += c;
  }
  return out;
}

std::vector<MatchSpan> findMatches(std::u32string_view shown, const std::string& query,
                                   store::SearchMode mode) {
  std::vector<MatchSpan> spans;
  const std::string q(common::trimSpace(query));
  if (mode == store::SearchMode::Regex) {
    const auto re = store::CompileRegex(q);
    if (!re) return spans;
    const std::string text = toUtf8(shown);
    re2::StringPiece subject(text), m;
    size_t pos = 0, bytePos = 0, cpPos = 0;
    // Byte offsets become code-point counts as the matches move right.
    auto cpAt = [&](size_t byte) {
      while (bytePos < byte) {
        bytePos += common::decodeAt(text, bytePos).len;
        ++cpPos;
      }
      return cpPos;
    };
    while (spans.size() < kMaxTextMatches && pos <= text.size()) {
      if (!re->Match(subject, pos, text.size(), RE2::UNANCHORED, &m, 1)) break;
      const size_t start = static_cast<size_t>(m.data() - text.data());
      const size_t end = start + m.size();
      const size_t s = cpAt(start);
      spans.push_back({s, cpAt(end) - s});
      if (m.empty()) {
        if (end >= text.size()) break;
        pos = end + common::decodeAt(text, end).len;
      } else {
        pos = end;
      }
    }
    return spans;
  }
  const auto ws = words(q);
  if (ws.empty()) return spans;
  const std::u32string word = lowered(toU32(ws.front()));
  const std::u32string text = lowered(shown);
  for (size_t i = 0; i + word.size() <= text.size() && spans.size() < kMaxTextMatches;) {
    if (text.compare(i, word.size(), word) == 0) {
      spans.push_back({i, word.size()});
      i += word.size();
    } else {
      ++i;
    }
  }
  return spans;
}

std::vector<ViewSpan> toViewUnits(std::u32string_view shown, const std::vector<MatchSpan>& spans) {
  std::vector<ViewSpan> out;
  out.reserve(spans.size());
  size_t cp = 0;
  int units = 0;
  auto advance = [&](size_t to) {
    for (; cp < to && cp < shown.size(); ++cp) {
      const char32_t c = shown[cp];
      if (c == U'\r' && cp + 1 < shown.size() && shown[cp + 1] == U'\n') continue;
      units += c > 0xFFFF ? 2 : 1;
    }
    return units;
  };
  for (const auto& s : spans) {
    const int start = advance(s.start);
    const int end = advance(s.start + s.length);
    out.push_back({start, end});
  }
  return out;
}

std::string columnLetters(int c) {
  std::string out;
  while (c >= 0) {
    out.insert(out.begin(), static_cast<char>('A' + c % 26));
    c = c / 26 - 1;
  }
  return out;
}

int gridColWidth(const Rows& rows, int c) {
  size_t widest = 0;
  const size_t n = std::min<size_t>(rows.size(), 60);
  for (size_t r = 0; r < n; ++r) {
    if (c < 0 || static_cast<size_t>(c) >= rows[r].size()) continue;
    const std::string& cell = rows[r][static_cast<size_t>(c)];
    size_t m = 0;
    for (size_t i = 0; i < cell.size();) {
      const auto d = common::decodeAt(cell, i);
      m += (!d.valid || d.cp > 0x7F) ? 2 : 1;
      i += d.len;
    }
    widest = std::max(widest, m);
  }
  return static_cast<int>(std::clamp<size_t>(8 * widest + 30, 64, 320));
}

int gridCols(const Rows& rows) {
  size_t cols = 0;
  for (const auto& r : rows) cols = std::max(cols, r.size());
  return static_cast<int>(std::min<size_t>(cols, kMaxGridCols));
}

std::vector<GridRef> findGridMatches(const Rows& rows, const std::string& query,
                                     store::SearchMode mode) {
  std::vector<GridRef> out;
  const std::string q(common::trimSpace(query));
  if (q.empty()) return out;
  std::unique_ptr<RE2> re;
  if (mode == store::SearchMode::Regex) re = store::CompileRegex(q);
  std::u32string word;
  if (!re) {
    const auto ws = words(q);
    if (ws.empty()) return out;
    word = lowered(toU32(ws.front()));
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      if (cell.empty()) continue;
      const bool hit = re ? RE2::PartialMatch(cell, *re)
                          : lowered(toU32(cell)).find(word) != std::u32string::npos;
      if (!hit) continue;
      out.push_back({static_cast<int>(r), static_cast<int>(c)});
      if (out.size() >= kMaxGridMatches) return out;
    }
  }
  return out;
}

}  // namespace app::preview
