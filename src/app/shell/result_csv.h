// The hit list as a CSV file that Excel and WPS open with the Chinese text
// intact: UTF-8 with a byte-order mark, CR LF line ends, four fields a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "store/records.h"

namespace app {

inline constexpr std::string_view kCsvDefaultName = "tarnwick-results.csv";

// A field with a comma, a double quote, CR or LF goes between double quotes
// with its quotes doubled; any other field is written as it is.
std::string csvCell(std::string_view text);

// A text a spreadsheet would read as a formula (it begins with "=", "+", "-"
// or "@") gets a leading single quote, so opening the export runs nothing.
std::string csvSafeText(std::string_view text);

// "2024-02-03 09:05" in local time.
std::string csvTime(int64_t unixSeconds);

// A stored path or name as readable UTF-8: each part between slashes kept
// when it is UTF-8, else read as GBK (names from archives unpacked on Linux
// keep their GBK bytes).
std::string readablePath(std::string_view bytes);

// The whole file: byte-order mark, header, one line per hit in list order.
std::string resultsCsv(const std::vector<store::Hit>& hits);

// Writes the file beside the target and renames it over the target, so a
// failed export leaves an earlier file at path as it was.
common::Status exportResultsFile(const std::string& path, const std::vector<store::Hit>& hits);

}  // namespace app
