/*
 * Turns stored UTF-8 content into the code-point string the preview displays, then finds query
 * matches in that string or in worksheet cells. shownText runs first; findMatches and toViewUnits
 * must both be given the string it returned, because spans are positions in it. Outside regex mode
 * a query is reduced to a Needle, matchEnd compares it with folded text, and FoldedChars leads
 * each hit back to the original characters. Cells go through the same Needle but yield only a yes
 * or no. No state is kept between calls.
 */
#include "app/preview/preview_text.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/fold.h"
#include "common/utf8.h"
#include "extract/formats.h"
#include "store/search/phrase.h"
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
      // The move above leaves cur in an unspecified state, so it is cleared before the next word
      // is collected.
      cur.clear();
    } else {
      common::appendUtf8(cur, c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Maps one character to exactly one, so lowering never shifts the positions recorded in
// FoldedChars::from.
char32_t lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  if (c >= 0x2E80 && c <= 0x9FFF) return c;  // CJK: no case
  return static_cast<char32_t>(QChar::toLower(static_cast<char32_t>(c)));
}

std::u32string lowered(std::u32string_view s) {
  std::u32string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

// The first word of a query as a text is searched for it: folded as the
// indexes fold, lower-cased, and where a hard-wrapped text may break it.
struct Needle {
  std::u32string chars;
  std::vector<bool> wrapBefore;  // a line break may fall before chars[j]
};

// Returns nothing for a blank query; otherwise chars holds at least one character, which
// findMatches relies on when it takes chars.front().
std::optional<Needle> needleOf(std::string_view query, store::SearchMode mode) {
  const auto ws = words(common::foldText(query));
  if (ws.empty()) return std::nullopt;
  Needle n;
  n.chars = lowered(toU32(ws.front()));
  // The modes that find a CJK word wrapped across lines show it so.
  const bool wraps = mode == store::SearchMode::Normal || mode == store::SearchMode::Exact;
  n.wrapBefore.assign(n.chars.size(), false);
  // Starts at 1, so wrapBefore[0] stays false and a match cannot begin with a skipped line break.
  // Later positions need a character that wraps on both sides of the break.
  for (size_t j = 1; wraps && j < n.chars.size(); ++j) {
    n.wrapBefore[j] = store::wrapsAnywhere(n.chars[j - 1]) && store::wrapsAnywhere(n.chars[j]);
  }
  return n;
}

// A text folded and lower-cased, with the index in the original of the
// character each of its characters came from, and the original's length
// after the last.
struct FoldedChars {
  std::u32string chars;
  std::vector<uint32_t> from;
};

// When one original character folds to several, each of them gets the same index in from; when it
// folds to nothing, its index is skipped. Indexes therefore never decrease.
FoldedChars foldedChars(std::u32string_view text) {
  FoldedChars out;
  out.chars.reserve(text.size());
  out.from.reserve(text.size() + 1);
  // Line by line (folding never joins characters across a line break), so
  // that the folding's buffers stay small and are reused.
  std::string utf8;
  std::vector<uint32_t> byteOf;  // where each character of the line starts in utf8
  for (size_t line = 0; line < text.size();) {
    const size_t lf = text.find(U'\n', line);
    // The line keeps its LF, so even an empty line advances the loop, and matchEnd can still see
    // the break.
    const size_t end = lf == std::u32string_view::npos ? text.size() : lf + 1;
    bool ascii = true;
    for (size_t k = line; k < end && ascii; ++k) ascii = text[k] < 0x80;
    if (ascii) {  // folds to itself
      for (size_t k = line; k < end; ++k) {
        out.chars.push_back(lower(text[k]));
        out.from.push_back(static_cast<uint32_t>(k));
      }
      line = end;
      continue;
    }
    utf8.clear();
    byteOf.clear();
    for (size_t k = line; k < end; ++k) {
      byteOf.push_back(static_cast<uint32_t>(utf8.size()));
      common::appendUtf8(utf8, text[k]);
    }
    byteOf.push_back(static_cast<uint32_t>(utf8.size()));
    const common::FoldedText f = common::foldWithOrigin(utf8);
    size_t cp = 0;  // origins never go back: one pass maps them all
    for (size_t i = 0; i < f.text.size();) {
      const auto d = common::decodeAt(f.text, i);
      // For the line "aéb" byteOf begins 0, 1, 3: an origin of byte 3 moves cp to 2, while an
      // origin of byte 2, inside the é, leaves it at 1.
      const size_t origin = f.originOf(i);
      while (cp + 1 < end - line && byteOf[cp + 1] <= origin) ++cp;
      out.chars.push_back(lower(d.cp));
      out.from.push_back(static_cast<uint32_t>(line + cp));
      i += d.len;
    }
    line = end;
  }
  // This extra entry lets findMatches read from[next] when a match reaches the end of the text.
  out.from.push_back(static_cast<uint32_t>(text.size()));
  return out;
}

bool wrapBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// Where the needle ends when it starts at t[i]: between two CJK characters
// the text may have a line break with the blanks around it.
std::optional<size_t> matchEnd(std::u32string_view t, size_t i, const Needle& n) {
  size_t k = i;
  for (size_t j = 0; j < n.chars.size(); ++j) {
    if (k < t.size() && t[k] == n.chars[j]) {
      ++k;
      continue;
    }
    // This is also the exit for an ordinary mismatch: only a permitted wrap position goes on to
    // look for a line break.
    if (!n.wrapBefore[j]) return std::nullopt;
    size_t g = k;
    while (g < t.size() && wrapBlank(t[g])) ++g;
    if (g < t.size() && t[g] == U'\r') ++g;
    if (g >= t.size() || t[g] != U'\n') return std::nullopt;
    // Just one LF is passed. A blank line between the two characters leaves g on another break,
    // and the comparison below fails.
    ++g;
    while (g < t.size() && wrapBlank(t[g])) ++g;
    if (g >= t.size() || t[g] != n.chars[j]) return std::nullopt;
    k = g + 1;
  }
  return k;
}

bool contains(std::string_view text, const Needle& n) {
  // Folded and lowered just as needleOf treats the query, so both sides compare in the same form.
  // No origin map is built, since the caller needs no position.
  const std::u32string t = lowered(toU32(common::foldText(text)));
  for (size_t i = 0; i < t.size(); ++i) {
    if (matchEnd(t, i, n)) return true;
  }
  return false;
}

// Selectors that pick the form of the character before them.
bool variationSelector(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         (c >= 0x180B && c <= 0x180D) || c == 0x180F;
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
  // The loop ends only because each decoded step has a length above zero, so decodeAt must keep to
  // that for malformed bytes too.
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

std::string extOfPath(std::string_view path) { return extract::formatExt(path); }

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

// Also answers true for extensions outside the strings-pass kinds, so stringsPassKind has to be
// asked first, as shownText does.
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
    // ENOTDIR means that a part of the path before the last is not a directory, so the file is
    // gone from there just as with ENOENT.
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

// Counts characters, not bytes, so a multi-byte one is never split. A name of 43 characters
// becomes 42 plus the ellipsis.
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
  // One run of four digits or three ASCII letters is enough to keep the line, whatever surrounds
  // it.
  if (maxDigits >= 4 || maxLetters >= 3) return false;
  // With 48 characters, the line is debris when more than 24 are other or fewer than 4 are plain.
  // Han characters raise neither count.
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
      // Tests anyKept rather than whether kept is empty: the first kept line may itself be empty,
      // and its break must still be written.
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
  // The cap applies before debris is dropped and CRs are added, so the result can be shorter or
  // longer than kPreviewCap. The note starts with LF and thus forms a line of its own, too short
  // for noiseLine to drop.
  if (text.size() > kPreviewCap) {
    text.resize(kPreviewCap);
    text += toU32(kCutNote);
  }
  // fromStringsPass is given the whole content rather than the cut text, so its marker counts even
  // beyond the cap.
  if (stringsPassKind(ext) && fromStringsPass(content, ext)) text = readablePreview(text);
  std::u32string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // A CR before LF is skipped because the LF writes its own; "a\r\nb\nc" becomes "a\r\nb\r\nc".
    // A lone CR is copied as it is.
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
      // An empty match would be found again at the same place, so the search steps over one whole
      // character. The pattern x* on "ab" gives empty spans at 0, 1 and 2, then stops.
      if (m.empty()) {
        if (end >= text.size()) break;
        pos = end + common::decodeAt(text, end).len;
      } else {
        pos = end;
      }
    }
    return spans;
  }
  const auto needle = needleOf(q, mode);
  if (!needle) return spans;
  const FoldedChars text = foldedChars(shown);
  for (size_t i = 0; spans.size() < kMaxTextMatches;) {
    // Jumping to the next occurrence of the first character saves calling matchEnd at every
    // position.
    i = text.chars.find(needle->chars.front(), i);
    if (i == std::u32string::npos) break;
    const auto end = matchEnd(text.chars, i, *needle);
    if (!end) {
      ++i;
      continue;
    }
    // The span covers the document's own characters: all those the first
    // and the last matched ones came from (a whole ligature or decomposed
    // letter), without the ignorables dropped after the last.
    const size_t last = text.from[*end - 1];
    size_t next = *end;
    while (next < text.chars.size() && text.from[next] == last) ++next;
    size_t stop = text.from[next];
    // If the last match came from index 4, the next folded character from 7, and 5 and 6 were
    // dropped, stop goes from 7 to 5. A variation selector ends the walk and stays in the span
    // with its character.
    while (stop > last + 1 && common::foldDrops(shown[stop - 1]) && !variationSelector(shown[stop - 1])) {
      --stop;
    }
    spans.push_back({text.from[i], stop - text.from[i]});
    // Continuing at next keeps spans from overlapping or sharing an original character: "aa" in
    // "aaaa" is found at 0 and 2.
    i = next;
  }
  return spans;
}

// One cursor serves all spans and cannot go back, which is why they must be in order. In "a\r\n"
// followed by U+1F600 and "b", the b is code point 4; the units before it are 1 + 0 + 1 + 2,
// giving the span 4 to 5.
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
    // The minus one is there because this numbering has no zero digit. 702 gives A and leaves 26,
    // which gives A and leaves 0, which gives A and leaves -1: "AAA". A negative c gives an empty
    // string.
    c = c / 26 - 1;
  }
  return out;
}

int gridColWidth(const Rows& rows, int c) {
  size_t widest = 0;
  const size_t n = std::min<size_t>(rows.size(), 60);
  for (size_t r = 0; r < n; ++r) {
    // Rows may differ in length; one without this column adds nothing to the width.
    if (c < 0 || static_cast<size_t>(c) >= rows[r].size()) continue;
    const std::string& cell = rows[r][static_cast<size_t>(c)];
    size_t m = 0;
    for (size_t i = 0; i < cell.size();) {
      const auto d = common::decodeAt(cell, i);
      // Characters beyond ASCII, and malformed bytes, count as two narrow ones.
      m += (!d.valid || d.cp > 0x7F) ? 2 : 1;
      i += d.len;
    }
    widest = std::max(widest, m);
  }
  // Ten Chinese characters count 20 and give 190. Up to four ASCII characters stay at the minimum
  // of 64, and counts from 37 upward reach the limit of 320.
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
  std::optional<Needle> needle;
  // re is null both outside regex mode and when the pattern does not compile. In the second case
  // needleOf still receives Regex as the mode, so the fallback word does not match across line
  // breaks.
  if (!re) {
    needle = needleOf(q, mode);
    if (!needle) return out;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      if (cell.empty()) continue;
      // The pattern runs on the cell's text as stored, while contains folds the cell first.
      const bool hit = re ? RE2::PartialMatch(cell, *re) : contains(cell, *needle);
      if (!hit) continue;
      out.push_back({static_cast<int>(r), static_cast<int>(c)});
      if (out.size() >= kMaxGridMatches) return out;
    }
  }
  return out;
}

}  // namespace app::preview
