/*
 * Turns a number from a spreadsheet cell into the text its format code asks for. The constructor
 * parses the code once into sections of tokens, and format() picks a section by the sign of the
 * value and hands it to the date writer or the plain number writer. Both go over the tokens twice:
 * first to learn what affects the whole result (precision, 12-hour clock, scaling), then to write
 * the text in token order. The General form is the fallback when there are no sections, the value
 * is not finite, or a date is out of range.
 */
#include "extract/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <charconv>

#include "common/utf8.h"

namespace extract {
namespace {

using Token = NumberFormat::Token;
using Section = NumberFormat::Section;

// Dates later than 9999-12-31 are not dates any more.
constexpr double kMaxSerial = 2958466.0;

// word must be given in lower case, since only s is folded. i must not be past the end of s, or
// the unsigned subtraction wraps around.
bool startsWithNoCase(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char a = s[i + k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != word[k]) return false;
  }
  return true;
}

// Counts how often a letter repeats from s[i] on, in either case. lower must be a lower-case
// letter, because OR with 0x20 folds only letters properly.
size_t runOf(std::string_view s, size_t i, char lower) {
  size_t n = 0;
  while (i + n < s.size() && (s[i + n] | 0x20) == lower) ++n;
  return n;
}

// Neighbouring literals are merged into one token, so a run of plain characters costs a single
// token.
void addLiteral(Section& sec, std::string_view text) {
  if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal) {
    sec.tokens.back().text += text;
  } else {
    sec.tokens.push_back({Token::Literal, 0, std::string(text)});
  }
}

// One code point starting at s[i] (at least one byte).
std::string_view charAt(std::string_view s, size_t i) {
  return s.substr(i, common::decodeAt(s, i).len);
}

// Depends on the order of Token::Kind: Year and every kind declared after it count as date parts.
// A new kind has to go on the right side of Year.
bool isDatePart(Token::Kind k) { return k >= Token::Year; }

// "[h]", "[$¥-804]", "[Red]", "[>=100]": elapsed times and currency
// symbols matter, colours, conditions and locale switches do not.
void bracket(Section& sec, std::string_view inner) {
  std::string lower = common::asciiLower(inner);
  // True when the text is one letter repeated, so "hh" is an elapsed hour of width 2 while "Red"
  // falls through and gives nothing.
  auto all = [&](char c) { return !lower.empty() && lower.find_first_not_of(c) == std::string::npos; };
  if (all('h')) {
    sec.tokens.push_back({Token::ElapsedHour, static_cast<int>(lower.size()), {}});
  } else if (all('m')) {
    sec.tokens.push_back({Token::ElapsedMinute, static_cast<int>(lower.size()), {}});
  } else if (all('s')) {
    sec.tokens.push_back({Token::ElapsedSecond, static_cast<int>(lower.size()), {}});
  } else if (!inner.empty() && inner[0] == '$') {
    // Keeps what lies between "$" and the first "-": "$¥-804" gives "¥", and "$-804" gives an
    // empty literal.
    addLiteral(sec, inner.substr(1, inner.find('-') == std::string_view::npos ? inner.npos
                                                                                : inner.find('-') - 1));
  }
}

// Reads one section from left to right, each branch moving i past what it used. The order of the
// tests matters: AM/PM has to be recognised as a whole before the single letters, or its "M" would
// be read as a month. Whatever no branch knows becomes literal text.
Section parseSection(std::string_view s) {
  Section sec;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char lc = static_cast<char>(c | 0x20);
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      // A quote that is never closed takes the rest of the section. i then ends up past the end,
      // which stops the loop.
      if (end == std::string_view::npos) end = s.size();
      addLiteral(sec, s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) addLiteral(sec, charAt(s, i + 1));
      // Steps over the whole UTF-8 character after the backslash, not one byte, so a multi-byte
      // character is not split.
      i += 1 + (i + 1 < s.size() ? charAt(s, i + 1).size() : 0);
    } else if (c == '_') {  // the width of the next character: a blank
      addLiteral(sec, " ");
      i += 1 + (i + 1 < s.size() ? charAt(s, i + 1).size() : 0);
    } else if (c == '*') {  // fill with the next character: nothing in text
      i += 1 + (i + 1 < s.size() ? charAt(s, i + 1).size() : 0);
    } else if (c == '[') {
      size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos) end = s.size();
      bracket(sec, s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (startsWithNoCase(s, i, "general")) {
      sec.tokens.push_back({Token::General, 0, {}});
      i += 7;
    } else if (startsWithNoCase(s, i, "am/pm")) {
      sec.tokens.push_back({Token::AmPm, 0, "AM/PM"});
      i += 5;
    } else if (startsWithNoCase(s, i, "a/p")) {
      sec.tokens.push_back({Token::AmPm, 0, "A/P"});
      i += 3;
    } else if (s.substr(i).starts_with("上午/下午")) {
      sec.tokens.push_back({Token::AmPm, 0, "上午/下午"});
      i += std::string_view("上午/下午").size();
    } else if (c == '0' || c == '#' || c == '?') {
      bool afterSeconds = false;
      for (auto it = sec.tokens.rbegin(); it != sec.tokens.rend(); ++it) {
        if (it->kind == Token::Literal) continue;
        afterSeconds = it->kind == Token::SubSecond;
        break;
      }
      if (c == '0' && afterSeconds) {
        ++sec.tokens.back().width;
      } else {
        sec.tokens.push_back({c == '0' ? Token::Digit0 : c == '#' ? Token::DigitHash : Token::DigitQ, 1, {}});
      }
      ++i;
    } else if (c == '.') {
      // A point is the start of fractions of a second only if the last token that is not a literal
      // is a seconds token and a "0" follows. Otherwise it is a decimal point.
      bool seconds = false;
      for (auto it = sec.tokens.rbegin(); it != sec.tokens.rend(); ++it) {
        if (it->kind == Token::Literal) continue;
        seconds = it->kind == Token::Second || it->kind == Token::ElapsedSecond;
        break;
      }
      if (seconds && i + 1 < s.size() && s[i + 1] == '0') {
        // The width starts at 0 because the zeros have not been read yet; each one directly after
        // the point adds one, so "ss.00" ends with width 2.
        sec.tokens.push_back({Token::SubSecond, 0, {}});
      } else {
        sec.tokens.push_back({Token::Point, 0, {}});
      }
      ++i;
    } else if (c == ',') {
      sec.tokens.push_back({Token::Comma, 0, {}});
      ++i;
    } else if (c == '%') {
      sec.tokens.push_back({Token::Percent, 0, {}});
      ++i;
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      size_t n = 0;
      while (i + 2 + n < s.size() && (s[i + 2 + n] == '0' || s[i + 2 + n] == '#')) ++n;
      // width holds the number of exponent digits and text the sign character: "E+00" gives 2 and
      // "+". The digits are consumed here, so they never become digit placeholders of the
      // mantissa.
      sec.tokens.push_back({Token::Exponent, static_cast<int>(n), std::string(1, s[i + 1])});
      i += 2 + n;
    } else if (c == '@') {
      sec.tokens.push_back({Token::At, 0, {}});
      ++i;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      size_t n = runOf(s, i, lc);
      // Every "m" starts as a month. Whether it means minutes depends on what follows as well, so
      // that is settled after the whole section has been read.
      Token::Kind k = lc == 'y'   ? Token::Year
                      : lc == 'm' ? Token::Month
                      : lc == 'd' ? Token::Day
                      : lc == 'h' ? Token::Hour
                                  : Token::Second;
      sec.tokens.push_back({k, static_cast<int>(n), {}});
      i += n;
    } else if (lc == 'a' && runOf(s, i, 'a') >= 3) {
      // Three or more "a" stand for the weekday; a shorter run is left to the literal branch.
      size_t n = runOf(s, i, 'a');
      sec.tokens.push_back({Token::Weekday, static_cast<int>(n), {}});
      i += n;
    } else {
      addLiteral(sec, charAt(s, i));
      i += charAt(s, i).size();
    }
  }
  // "m" right after hours or right before seconds means minutes.
  std::vector<size_t> parts;
  // Only date parts are collected, so separators such as ":" do not come between an "m" and its
  // neighbours.
  for (size_t k = 0; k < sec.tokens.size(); ++k) {
    if (isDatePart(sec.tokens[k].kind)) parts.push_back(k);
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    Token& t = sec.tokens[parts[p]];
    // In "yyyy/m/d h:mm" the first "m" stands between year and day and stays a month, while the
    // second follows the hour and becomes minutes. Three or more letters ask for a month's name
    // and are never minutes.
    if (t.kind != Token::Month || t.width > 2) continue;
    bool afterHour = p > 0 && (sec.tokens[parts[p - 1]].kind == Token::Hour ||
                               sec.tokens[parts[p - 1]].kind == Token::ElapsedHour);
    bool beforeSecond = p + 1 < parts.size() && (sec.tokens[parts[p + 1]].kind == Token::Second ||
                                                 sec.tokens[parts[p + 1]].kind == Token::ElapsedSecond);
    if (afterHour || beforeSecond) t.kind = Token::Minute;
  }
  // One date part is enough to send the section to formatDate instead of formatPlain.
  sec.date = !parts.empty();
  return sec;
}

// Sections are separated by ";" outside quotes, escapes and brackets.
std::vector<Section> parseCode(std::string_view code) {
  std::vector<Section> out;
  size_t start = 0;
  bool quoted = false;
  bool inBracket = false;
  for (size_t i = 0; i <= code.size(); ++i) {
    // The index runs up to code.size() so that reaching the end closes a section just as ";" does.
    // Empty sections are kept because their position has a meaning: in "0;-0;" the third one makes
    // zero show as nothing.
    if (i == code.size() || (code[i] == ';' && !quoted && !inBracket)) {
      out.push_back(parseSection(code.substr(start, i - start)));
      start = i + 1;
      continue;
    }
    char c = code[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '\\') {
      ++i;
    } else if (!quoted && c == '[') {
      inBracket = true;
    } else if (!quoted && c == ']') {
      inBracket = false;
    }
  }
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last. For 1970-01-01 that gives year 1969, era 4, year 369 of the era and day 306 of
  // the year, and the sum comes out at 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A calendar day as the date writer needs it; m and d count from 1, so tables of names are indexed
// with m - 1.
struct Civil {
  int64_t y;
  unsigned m, d;
  unsigned weekday;  // 0 = Sunday
};

Civil civilFromDays(int64_t z) {
  const int64_t days = z;
  z += 719468;
  // Rounds towards minus infinity, so days before the epoch of the count still give a doe from 0
  // to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March as 0, so 0 to 9 are March to December, and 10 and 11 are January
  // and February, which the next line moves back into the following year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  // Day 0, 1970-01-01, was a Thursday: 11 % 7 is 4. Adding 11 also keeps the sum positive for
  // negative days, whose remainder can be as low as -6.
  return {y, m, d, static_cast<unsigned>(((days % 7) + 11) % 7)};
}

// The calendar day of a serial day number. The 1900 system counts the
// non-existent 1900-02-29 as day 60, as every spreadsheet does.
Civil serialDay(int64_t day, bool date1904) {
  if (date1904) return civilFromDays(daysFromCivil(1904, 1, 1) + day);
  // No real date can stand for this day, so it is written out; weekday 3 is Wednesday, the day
  // before Thursday 1900-03-01, which is day 61.
  if (day == 60) return {1900, 2, 29, 3};
  // The extra day shifts the base: day 59 is 1900-02-28 counted from 1899-12-31, and day 61 is
  // 1900-03-01 counted from 1899-12-30.
  if (day < 60) return civilFromDays(daysFromCivil(1899, 12, 31) + day);
  return civilFromDays(daysFromCivil(1899, 12, 30) + day);
}

// width is a minimum: a longer number is kept whole. v must not be negative, as the zeros would go
// in front of the minus sign.
std::string padNum(int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// Locale-independent conversions: the window's process sets a locale.
std::string fixedText(double x, int decimals) {
  // Large enough for the longest case the callers ask for: 309 integer digits, a point and 30
  // decimals.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Prints the value with 15 significant digits and reads it back, which drops the noise of binary
// fractions: 100.49999999999999 becomes 100.5.
double roundSignificant15(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  double v = x;
  std::from_chars(buf, r.ptr, v);
  return v;
}

constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
// Both day tables start with Sunday, to match Civil::weekday.
constexpr std::array<const char*, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 7> kDaysZh{"日", "一", "二", "三", "四", "五", "六"};

// Expects v from 0 up to but not including kMaxSerial, which format() checks first; the divisions
// below rely on v not being negative.
std::string formatDate(double v, const Section& sec, bool date1904) {
  int sub = 0;
  bool twelveHour = false;
  // Goes over the tokens first because an AM/PM marker may stand after the hour it changes, and
  // because the finest fraction shown decides how the value is rounded.
  for (const auto& t : sec.tokens) {
    if (t.kind == Token::SubSecond) sub = std::max(sub, std::min(t.width, 3));
    if (t.kind == Token::AmPm) twelveHour = true;
  }
  int64_t unit = 1;
  for (int k = 0; k < sub; ++k) unit *= 10;
  const int64_t perDay = 86400 * unit;
  // The value is rounded once, to the smallest unit shown, and only then split, so a carry reaches
  // every field. With whole seconds, 0.999999 is 86399.9 seconds, becomes 86400 and shows as
  // 00:00:00 of the next day. With "mm:ss.0", 75.26 seconds become 753 tenths and show as
  // "01:15.3".
  const auto ticks = static_cast<int64_t>(std::llround(v * static_cast<double>(perDay)));
  const int64_t day = ticks / perDay;
  const int64_t secs = (ticks % perDay) / unit;
  const int64_t frac = (ticks % perDay) % unit;
  const Civil c = serialDay(day, date1904);
  const int64_t hour = secs / 3600;
  // Cut, not rounded: 12:30:45 under "h:mm" shows 12:30.
  const int64_t minute = secs / 60 % 60;
  const int64_t second = secs % 60;

  std::string out;
  for (const auto& t : sec.tokens) {
    switch (t.kind) {
      case Token::Literal: out += t.text; break;
      // One or two letters give the last two digits of the year, more give at least four digits.
      case Token::Year: out += t.width <= 2 ? padNum(c.y % 100, 2) : padNum(c.y, 4); break;
      case Token::Month:
        // The width picks the form: "m" 1, "mm" 01, "mmm" Jan, "mmmm" January, and five or more
        // just the first letter, J.
        if (t.width <= 2) out += padNum(c.m, t.width);
        else if (t.width == 3) out += std::string_view(kMonths[c.m - 1]).substr(0, 3);
        else if (t.width == 4) out += kMonths[c.m - 1];
        else out += kMonths[c.m - 1][0];
        break;
      case Token::Day:
        if (t.width <= 2) out += padNum(c.d, t.width);
        else if (t.width == 3) out += std::string_view(kDays[c.weekday]).substr(0, 3);
        else out += kDays[c.weekday];
        break;
      case Token::Weekday:
        // "aaa" gives the bare day character, such as 一, and a longer run puts 星期 before it.
        out += t.width == 3 ? "" : "星期";
        out += kDaysZh[c.weekday];
        break;
      case Token::Hour: {
        // Hours 0 and 12 both show as 12 on the 12-hour clock.
        int64_t h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
        out += padNum(h, std::min(t.width, 2));
        break;
      }
      case Token::Minute: out += padNum(minute, std::min(t.width, 2)); break;
      case Token::Second: out += padNum(second, std::min(t.width, 2)); break;
      case Token::SubSecond: {
        // Padded to the finest precision of the section first, so 5 hundredths become "05" and a
        // narrower token takes the leading digits.
        std::string digits = padNum(frac, sub);
        out += '.';
        out += digits.substr(0, static_cast<size_t>(std::min(t.width, sub)));
        break;
      }
      // Elapsed fields use the raw day count and not the calendar: 1.5 under "[h]:mm" gives 36:00.
      case Token::ElapsedHour: out += padNum(day * 24 + hour, t.width); break;
      case Token::ElapsedMinute: out += padNum((day * 86400 + secs) / 60, t.width); break;
      case Token::ElapsedSecond: out += padNum(day * 86400 + secs, t.width); break;
      case Token::AmPm: {
        const bool pm = hour >= 12;
        if (t.text == "A/P") out += pm ? "P" : "A";
        else if (t.text == "AM/PM") out += pm ? "PM" : "AM";
        else out += pm ? "下午" : "上午";
        break;
      }
      case Token::Digit0: out += '0'; break;
      case Token::Point: out += '.'; break;
      case Token::Comma: out += ','; break;
      case Token::Percent: out += '%'; break;
      default: break;
    }
  }
  return out;
}

void groupThousands(std::string& digits) {
  // Works from the right, so an insertion does not move the positions still to come: "1234567"
  // becomes "1234,567", then "1,234,567". Stopping at 3 avoids a leading comma.
  for (size_t pos = digits.size(); pos > 3; pos -= 3) digits.insert(pos - 3, 1, ',');
}

bool isDigitToken(Token::Kind k) {
  return k == Token::Digit0 || k == Token::DigitHash || k == Token::DigitQ;
}

// Builds the number as one piece of text, body, from its absolute value and puts it where the
// first placeholder stands. autoMinus says whether a minus sign is to be added for a negative v;
// it is false when the section was chosen for its sign and writes its own.
std::string formatPlain(double v, const Section& sec, bool autoMinus) {
  const auto& tk = sec.tokens;
  size_t firstDigit = tk.size();
  bool general = false;
  for (size_t k = 0; k < tk.size(); ++k) {
    if (isDigitToken(tk[k].kind)) {
      if (firstDigit == tk.size()) firstDigit = k;
    }
    if (tk[k].kind == Token::General || tk[k].kind == Token::At) general = true;
  }
  double x = std::fabs(v);
  std::string body;
  if (firstDigit == tk.size()) {
    if (general) body = formatGeneral(x);
  } else {
    int intZeros = 0, decZeros = 0, decMax = 0, percent = 0, scale = 0, expWidth = -1;
    bool point = false, thousands = false;
    std::string expSign;
    for (size_t k = 0; k < tk.size(); ++k) {
      const Token& t = tk[k];
      if (isDigitToken(t.kind) && expWidth < 0) {
        if (point) {
          // decMax is the number of decimals to round to, decZeros how many of them must stay even
          // when they are zero: "0.0#" gives 2 and 1, so 1.5 stays "1.5" and 2 shows as "2.0".
          ++decMax;
          if (t.kind != Token::DigitHash) ++decZeros;
        } else if (t.kind == Token::Digit0) {
          ++intZeros;
        }
      } else if (t.kind == Token::Point) {
        point = true;
      } else if (t.kind == Token::Comma && !point) {
        // Between digit placeholders it groups; after the last one it scales.
        bool digitAfter = false;
        for (size_t j = k + 1; j < tk.size() && tk[j].kind != Token::Point; ++j) {
          if (isDigitToken(tk[j].kind)) digitAfter = true;
        }
        // Under "#,##0," the first comma groups and the last one divides by 1000, so 1234567
        // becomes 1234.567 and shows as "1,235".
        if (digitAfter && k > firstDigit) thousands = true;
        else if (!digitAfter && k > firstDigit) ++scale;
      } else if (t.kind == Token::Percent) {
        ++percent;
      } else if (t.kind == Token::Exponent) {
        expWidth = t.width;
        expSign = t.text;
      }
    }
    // Keeps the result of fixedText within its buffer however many placeholders the code has.
    decMax = std::min(decMax, 30);
    decZeros = std::min(decZeros, decMax);
    for (int k = 0; k < percent; ++k) x *= 100;
    for (int k = 0; k < scale; ++k) x /= 1000;
    int exponent = 0;
    // Zero is left out because its logarithm is not finite; it keeps exponent 0.
    if (expWidth >= 0 && x != 0) {
      exponent = static_cast<int>(std::floor(std::log10(x)));
      x /= std::pow(10.0, exponent);
      // 9999.9 under "0.00E+00" has the mantissa 9.9999, which would round to "10.00". The probe
      // notices this, and the result is 1.00E+04.
      const std::string probe = fixedText(x, decMax);
      if (probe.starts_with("10")) {  // rounding carried into a new digit
        x /= 10;
        ++exponent;
      }
    }
    // Halves round away from zero, as spreadsheets show them, judged on the
    // 15 significant digits a cell holds (1.005 is a half, not 1.00499...).
    const double p10 = std::pow(10.0, decMax);
    // For 1.005 and two decimals the product is rounded to 100.5, then to 101, giving 1.01. From
    // 1e15 on, 15 digits no longer reach the last place, so the value is left as it is.
    if (x * p10 < 1e15) x = std::round(roundSignificant15(x * p10)) / p10;
    std::string num = fixedText(x, decMax);
    if (num.empty()) return formatGeneral(v);
    std::string intPart = num.substr(0, num.find('.'));
    std::string fracPart = num.find('.') == std::string::npos ? "" : num.substr(num.find('.') + 1);
    // Drops trailing zeros that only "#" placeholders asked for. The point itself stays, so 2
    // under "0.##" shows as "2."
    while (static_cast<int>(fracPart.size()) > decZeros && !fracPart.empty() && fracPart.back() == '0') {
      fracPart.pop_back();
    }
    // Without a "0" before the point a zero integer part is not shown: 0.5 under "#.00" gives
    // ".50".
    if (intPart == "0" && intZeros == 0) intPart.clear();
    if (static_cast<int>(intPart.size()) < intZeros) {
      intPart.insert(0, static_cast<size_t>(intZeros) - intPart.size(), '0');
    }
    // Comes after the zero padding, so added zeros are grouped too: 12 under "0,000" gives
    // "0,012".
    if (thousands) groupThousands(intPart);
    body = intPart;
    if (point) body += "." + fracPart;
    if (expWidth >= 0) {
      body += 'E';
      if (exponent < 0) body += '-';
      else if (expSign == "+") body += '+';
      body += padNum(std::abs(exponent), expWidth);
    }
    // A value that rounds to zero loses its minus sign: -0.001 under "0.00" shows "0.00" and not
    // "-0.00".
    if (body.find_first_of("123456789") == std::string::npos) autoMinus = false;
  }
  std::string out;
  if (autoMinus && v < 0) out += '-';
  bool placed = false;
  for (size_t k = 0; k < tk.size(); ++k) {
    const Token& t = tk[k];
    if (t.kind == Token::Literal) {
      out += t.text;
    } else if (t.kind == Token::Percent) {
      out += '%';
    } else if (!placed && (k == firstDigit || t.kind == Token::General || t.kind == Token::At)) {
      out += body;
      placed = true;
    }
  }
  if (!placed && firstDigit != tk.size()) out += body;
  return out;
}

}  // namespace

// Codes for the format ids that spreadsheet files use without spelling them out. The views point
// to string literals and so stay valid; an id not listed is shown as General.
std::string_view builtinNumberFormat(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    // The second section carries its own minus sign, after the currency symbol: -1234 gives
    // "¥-1,234".
    case 5: case 6: return "\"¥\"#,##0;\"¥\"-#,##0";
    case 7: case 8: return "\"¥\"#,##0.00;\"¥\"-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
    case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

// Whole numbers below 1e15 are written in full, anything else with up to 15 significant digits, so
// 0.1 + 0.2 shows 0.3 and 1e15 shows 1E+15.
std::string formatGeneral(double v) {
  if (!std::isfinite(v)) return "#NUM!";
  // Catches negative zero too, which would otherwise print as "-0".
  if (v == 0) return "0";
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return fixedText(v, 0);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string out(buf, r.ptr);
  for (char& c : out) {
    if (c == 'e') c = 'E';
  }
  return out;
}

// Without sections the format acts as General.
NumberFormat::NumberFormat() = default;

NumberFormat::NumberFormat(std::string_view code) {
  // A code that is just "General", in any case, leaves sections_ empty, so format() goes straight
  // to formatGeneral.
  if (!startsWithNoCase(code, 0, "general") || code.size() != 7) sections_ = parseCode(code);
}

// Judged by the first section alone; format() looks at the date flag of the section it picks.
bool NumberFormat::isDate() const { return !sections_.empty() && sections_[0].date; }

std::string NumberFormat::format(double v, bool date1904) const {
  if (sections_.empty() || !std::isfinite(v)) return formatGeneral(v);
  // With one section, negative values use it as well; with two, zero goes to the first. Sections
  // after the third are never used for numbers.
  size_t idx = 0;
  if (v < 0 && sections_.size() >= 2) idx = 1;
  else if (v == 0 && sections_.size() >= 3) idx = 2;
  const Section& sec = sections_[idx];
  if (sec.date) {
    // A negative serial or one past the last date has no calendar day here, so the plain number is
    // shown instead.
    if (v < 0 || v >= kMaxSerial) return formatGeneral(v);
    return formatDate(v, sec, date1904);
  }
  // Only the first section gets an automatic minus sign: -1234 under "#,##0 ;(#,##0)" gives
  // "(1,234)", with the brackets standing for the sign.
  return formatPlain(v, sec, idx == 0);
}

}  // namespace extract
