/*
 * Builds the CSV text of a hit list in memory and hands it whole to an atomic file replacement.
 * Stored text goes through readablePath, then csvSafeText, then csvCell; the extension skips the
 * first step and the time needs only the quoting.
 */
#include "app/shell/result_csv.h"

#include <ctime>

#include "app/shell/search_texts.h"
#include "common/utf8.h"
#include "extract/decode.h"
#include "platform/atomic_file.h"

namespace app {

std::string csvCell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csvSafeText(std::string_view text) {
  // Has to run before csvCell, since only the first character is looked at: "=1,2" becomes "'=1,2"
  // and is then quoted for its comma.
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos) {
    std::string out = "'";
    out += text;
    return out;
  }
  return std::string(text);
}

std::string csvTime(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

std::string readablePath(std::string_view bytes) {
  if (common::validUtf8(bytes)) return std::string(bytes);
  // Folder by folder: a GBK folder below UTF-8 ones keeps the others intact.
  std::string out;
  size_t start = 0;
  while (true) {
    // Cutting at the slash byte cannot split a GBK character, because its second byte is never
    // below 0x40 and the slash is 0x2F.
    const size_t cut = bytes.find('/', start);
    const std::string_view part = bytes.substr(start, cut == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : cut - start);
    out += common::validUtf8(part) ? std::string(part) : extract::decodeGbk(part);
    if (cut == std::string_view::npos) return out;
    out += '/';
    start = cut + 1;
  }
}

std::string resultsCsv(const std::vector<store::Hit>& hits) {
  // The last hex escape ends at the Chinese character after it; a header beginning with a digit or
  // a letter from A to F would be read as part of the escape.
  std::string out = "\xEF\xBB\xBF名称,类型,修改日期,目录\r\n";
  for (const auto& h : hits) {
    // Name and Ext as stored: the table's "（语义）" mark and upper case are not data.
    out += csvCell(csvSafeText(readablePath(h.Name)));
    out += ',';
    out += csvCell(csvSafeText(h.Ext));
    out += ',';
    out += csvCell(csvTime(h.Mtime));
    out += ',';
    out += csvCell(csvSafeText(readablePath(parentFolder(h.Path))));
    out += "\r\n";
  }
  return out;
}

common::Status exportResultsFile(const std::string& path, const std::vector<store::Hit>& hits) {
  return platform::replaceFile(path, resultsCsv(hits));
}

}  // namespace app
