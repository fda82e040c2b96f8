// RTF to plain text with a small group-aware reader: control words are
// consumed, non-text destinations are skipped, and the document's 8-bit
// escapes are decoded in its code page so that Chinese text survives.
#include <map>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/markup.h"

namespace extract {
namespace {

constexpr int kDefaultCodePage = 1252;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// \fcharsetN to the Windows code page of that character set; 0 when the
// font adds nothing to the document's own code page.
int charsetCodePage(long charset) {
  switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// Groups whose text is not document text.
bool isSkippedDestination(std::string_view w) {
  // The match is exact and case-sensitive. fldinst is listed but fldrslt is not, so a field's
  // instruction is dropped while its displayed result stays.
  static constexpr std::string_view kNames[] = {
      "fonttbl", "colortbl", "stylesheet", "info", "pict", "listtable", "listoverridetable",
      "revtbl", "rsidtbl", "filetbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
      "datastore", "latentstyles", "objdata", "pgdsctbl", "fldinst"};
  for (auto n : kNames) {
    if (w == n) return true;
  }
  return false;
}

bool isBreakWord(std::string_view w) {
  return w == "par" || w == "line" || w == "tab" || w == "cell" || w == "row" || w == "sect" ||
         w == "page" || w == "nestcell" || w == "emdash" || w == "endash";
}

// State scoped to a brace group: '{' pushes a copy and leaves the values in force, so inner groups
// inherit them, and '}' brings the outer ones back. A font of -1 means none chosen yet.
struct Group {
  bool skip = false;
  bool fontTable = false;
  int uc = 1;
  long font = -1;
};

// Makes a single pass over the input: run() moves i_ forward and hands each backslash to
// control(). Hex-escaped bytes gather in bytes_ because a double-byte character spans two escapes:
// in code page 936, \'c4\'e3 must be decoded as one pair to give U+4F60. Whatever appends to out_
// or changes the font in use calls flushBytes() first, so the order of the text and the code page
// of the pending bytes stay right.
class RtfReader {
 public:
  explicit RtfReader(std::string_view s) : s_(s) {}

  std::string run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '{') {
        flushBytes();
        if (stack_.size() < kMaxDepth) {
          stack_.push_back(cur_);
        } else {
          ++overflow_;  // too deep to remember: these groups restore nothing
        }
        skipChars_ = 0;
        ++i_;
      } else if (c == '}') {
        flushBytes();
        // The unremembered groups are the innermost, so they close first; popping here instead
        // would restore an outer group's state too early.
        if (overflow_ > 0) {
          --overflow_;
        } else if (!stack_.empty()) {
          cur_ = stack_.back();
          stack_.pop_back();
        }
        skipChars_ = 0;
        ++i_;
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        ++i_;
      } else {
        ++i_;
        if (skipChars_ > 0) {
          --skipChars_;
          continue;
        }
        if (cur_.skip) {
          // A semicolon ends a font table entry, so a later \fcharsetN without its own \fN is not
          // credited to that font.
          if (cur_.fontTable && c == ';') fontDef_ = -1;
          continue;
        }
        flushBytes();
        out_ += c;
      }
    }
    flushBytes();
    return common::collapseSpace(out_);
  }

 private:
  static constexpr size_t kMaxDepth = 4096;

  void control() {
    if (i_ + 1 >= s_.size()) {
      ++i_;
      return;
    }
    char n = s_[i_ + 1];
    if (isLetter(n)) {
      size_t j = i_ + 1;
      while (j < s_.size() && isLetter(s_[j])) ++j;
      std::string_view word = s_.substr(i_ + 1, j - i_ - 1);
      bool hasParam = false;
      bool negative = false;
      long param = 0;
      if (j < s_.size() && s_[j] == '-' && j + 1 < s_.size() && isDigit(s_[j + 1])) {
        negative = true;
        ++j;
      }
      while (j < s_.size() && isDigit(s_[j])) {
        hasParam = true;
        // Digits past the ninth are consumed but ignored: param stays at most 999999999, which
        // fits even a 32-bit long.
        if (param < 100000000) param = param * 10 + (s_[j] - '0');
        ++j;
      }
      if (negative) param = -param;
      // One space belongs to the control word as its delimiter; a second one is text.
      if (j < s_.size() && s_[j] == ' ') ++j;
      i_ = j;
      controlWord(word, hasParam, param);
      return;
    }
    i_ += 2;
    switch (n) {
      case '\'': {
        int hi = i_ < s_.size() ? common::hexDigit(s_[i_]) : -1;
        int lo = i_ + 1 < s_.size() ? common::hexDigit(s_[i_ + 1]) : -1;
        // i_ already stands past the quote, so after a bad or cut-off escape the next characters
        // are read as ordinary input.
        if (hi < 0 || lo < 0) return;
        i_ += 2;
        if (skipChars_ > 0) {
          --skipChars_;
          return;
        }
        if (!cur_.skip) bytes_ += static_cast<char>(hi * 16 + lo);
        return;
      }
      case '*':
        cur_.skip = true;
        return;
      case '\\': case '{': case '}':
        text(std::string(1, n));
        return;
      case '~':
        text(" ");
        return;
      case '_':
        text("-");
        return;
      case '\n': case '\r':
        text("\n");
        return;
      default:
        return;
    }
  }

  void controlWord(std::string_view w, bool hasParam, long param) {
    if (isSkippedDestination(w)) {
      cur_.skip = true;
      if (w == "fonttbl") cur_.fontTable = true;
      return;
    }
    if (w == "u" && hasParam) {
      if (!cur_.skip) {
        flushBytes();
        long v = param < 0 ? param + 65536 : param;
        common::appendUtf8(out_, static_cast<char32_t>(v < 0 ? common::kReplacement : v));
      }
      skipChars_ = cur_.uc;
      return;
    }
    if (w == "uc" && hasParam) {
      cur_.uc = param < 0 ? 0 : static_cast<int>(param > 16 ? 16 : param);
      return;
    }
    if (w == "ansicpg" && hasParam) {
      codePage_ = static_cast<int>(param);
      return;
    }
    if (w == "f" && hasParam) {
      flushBytes();
      if (cur_.fontTable) {
        fontDef_ = param;
      } else {
        cur_.font = param;
      }
      return;
    }
    if (w == "fcharset" && hasParam) {
      if (cur_.fontTable && fontDef_ >= 0) fontCodePage_[fontDef_] = charsetCodePage(param);
      return;
    }
    if (w == "bin" && hasParam) {
      size_t skip = param < 0 ? 0 : static_cast<size_t>(param);
      // Raw binary may contain braces and backslashes, so it is jumped over unparsed; the clamp
      // keeps i_ within the input when the count is too large.
      i_ += std::min(skip, s_.size() - i_);
      return;
    }
    if (isBreakWord(w)) text(w == "par" || w == "line" || w == "page" || w == "sect" ? "\n" : " ");
  }

  void text(std::string_view t) {
    if (cur_.skip) return;
    flushBytes();
    out_.append(t);
  }

  void flushBytes() {
    if (bytes_.empty()) return;
    int cp = codePage_;
    // The current font's code page wins over the document's. A font that is unknown or stored as 0
    // falls back to codePage_: \fcharset134 selects 936, while \fcharset0 leaves 1252 unless
    // \ansicpg changed it.
    if (auto it = fontCodePage_.find(cur_.font); it != fontCodePage_.end() && it->second != 0) {
      cp = it->second;
    }
    out_ += decodeCodePage(bytes_, cp);
    bytes_.clear();
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string out_;
  std::string bytes_;  // pending \'hh bytes, decoded together
  std::vector<Group> stack_;
  Group cur_;
  size_t overflow_ = 0;
  int skipChars_ = 0;
  int codePage_ = kDefaultCodePage;
  long fontDef_ = -1;
  std::map<long, int> fontCodePage_;
};

}  // namespace

std::string rtfStrip(std::string_view s) { return RtfReader(s).run(); }

}  // namespace extract
