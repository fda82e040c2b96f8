/*
 * Prints the sheets of one workbook to stdout, either as tab-separated text or as a single JSON
 * array. The whole output is built in memory before any of it is written, so a workbook that
 * cannot be read leaves stdout empty.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/args.h"
#include "cli/commands.h"
#include "extract/sheets.h"

namespace cli {
namespace {

// A heading per sheet, then one line per row with the cells between tabs.
std::string asText(const std::vector<extract::Sheet>& sheets) {
  std::string out;
  for (const auto& sheet : sheets) {
    out += "# " + sheet.Name + "\n";
    for (const auto& row : sheet.Rows) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) out += '\t';
        out += row[i];
      }
      out += '\n';
    }
  }
  return out;
}

std::string asJson(const std::vector<extract::Sheet>& sheets) {
  // Made an array explicitly: a default json value is null, and a workbook without sheets would
  // then print null instead of [].
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const auto& sheet : sheets) {
    all.push_back({{"name", sheet.Name}, {"rows", sheet.Rows}});
  }
  return all.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

int runSheets(const std::vector<std::string>& args) {
  auto p = parseArgs(args, {"format"}, {});
  if (!p) return usageError(p.error().message);
  if (p->positional.size() != 1) return usageError("sheets needs exactly one FILE");
  const std::string format = p->value("format").value_or("text");
  if (format != "text" && format != "json") return usageError("--format must be text or json");
  auto sheets = extract::Sheets(p->positional[0]);
  if (!sheets) return runtimeError(sheets.error().message);
  const std::string out = format == "json" ? asJson(*sheets) : asText(*sheets);
  // Written by length, so a zero byte inside a cell does not cut the output short.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace cli
