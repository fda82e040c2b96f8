// Spreadsheet number formats: the display text of a cell's number under its
// format code ("0.00%", "#,##0", "yyyy-mm-dd h:mm", "General", ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace extract {

// The code of a built-in format id, as a Chinese-locale spreadsheet shows it
// ("yyyy/m/d" for 14); "General" for ids without one.
std::string_view builtinNumberFormat(int id);

// A format code parsed once and applied to many cells.
class NumberFormat {
 public:
  NumberFormat();  // General
  explicit NumberFormat(std::string_view code);

  // date1904: serial numbers count from 1904-01-01 rather than 1900-01-00.
  std::string format(double v, bool date1904 = false) const;
  bool isDate() const;

  struct Token {
    enum Kind : unsigned char {
      Literal, Digit0, DigitHash, DigitQ, Point, Comma, Percent, Exponent, General, At,
      Year, Month, Day, Hour, Minute, Second, SubSecond, ElapsedHour, ElapsedMinute,
      ElapsedSecond, AmPm, Weekday,
    };
    Kind kind;
    int width;         // letters of a date part, digits of an exponent
    std::string text;  // literal text; AM/PM: "AM/PM", "A/P" or "上午/下午"
  };
  struct Section {
    std::vector<Token> tokens;
    bool date = false;
  };

 private:
  std::vector<Section> sections_;
};

// Excel's "General": integers as they are, other numbers to 15 significant
// digits without trailing zeros, very large or small ones in E notation.
std::string formatGeneral(double v);

}  // namespace extract
