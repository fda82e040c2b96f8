/*
 * Widens a query with synonyms. The query is split into terms at white space, and each term is
 * held against the built-in groups and then the groups parsed from the user's file. When a term
 * and a word of a group contain one another, the whole group joins the result. The result keeps
 * the order of first appearance and holds no word twice.
 */
#include "store/synonyms.h"

#include <algorithm>

#include "common/utf8.h"
#include "platform/files.h"

namespace store {
namespace {


bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

const SynonymGroups& builtinSynonyms() {
  // Built on the first call and shared by reference afterwards; expandTerms must copy it before
  // adding groups.
  static const SynonymGroups kGroups{
      {"发货", "出货", "出库", "发运"},
      {"刹车片", "制动片", "刹车皮"},
      {"滤清器", "滤芯"},
      {"收件人", "收货人", "接收人"},
      {"仓库", "库房"},
      {"订单", "订货单", "定单"},
      {"客户", "买家"},
      {"电瓶", "蓄电池"},
      {"雨刮", "雨刷"},
      {"后视镜", "倒车镜", "反光镜"},
      {"保险杠", "防撞杠"},
      {"大灯", "前照灯", "车灯"},
      {"单价", "售价", "价格"},
      {"运费", "快递费", "邮费"},
  };
  return kGroups;
}

std::vector<std::string> splitFields(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    auto d = common::decodeAt(s, i);
    // Bytes that do not decode stay in the current piece instead of splitting it. The loop relies
    // on d.len being at least 1 to move on.
    if (d.valid && common::isSpace(d.cp)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      cur.clear();
    } else {
      cur.append(s.substr(i, d.len));
    }
    i += d.len;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

SynonymGroups loadSynonymFile(const std::string& path) {
  SynonymGroups groups;
  auto data = platform::readWholeFile(path);
  if (!data) return groups;
  std::string_view all = *data;
  size_t pos = 0;
  // Without a further newline pos becomes size + 1, which ends the loop. For "a\nb" (3 bytes) it
  // goes 0, 2, 4; a trailing newline only adds an empty line, which is skipped.
  while (pos <= all.size()) {
    size_t nl = all.find('\n', pos);
    std::string_view line = all.substr(pos, nl == std::string_view::npos ? all.npos : nl - pos);
    pos = nl == std::string_view::npos ? all.size() + 1 : nl + 1;
    line = common::trimSpace(line);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    size_t start = 0;
    // Reads start by reference, so it must run before start moves past the separator.
    auto flush = [&](size_t end) {
      std::string_view part = common::trimSpace(line.substr(start, end - start));
      if (!part.empty()) parts.emplace_back(part);
    };
    for (size_t i = 0; i < line.size();) {
      size_t sepLen = 0;
      if (line[i] == ',' || line[i] == '=') {
        sepLen = 1;
      } else if (line.compare(i, 3, "，") == 0 || line.compare(i, 3, "、") == 0) {
        // Both full-width separators take three bytes in UTF-8. "刹车片=制动片，刹车皮" thus gives three
        // words.
        sepLen = 3;
      }
      if (sepLen) {
        flush(i);
        i += sepLen;
        start = i;
      } else {
        ++i;
      }
    }
    flush(line.size());
    // A group of one word has no synonym to offer.
    if (parts.size() >= 2) groups.push_back(std::move(parts));
  }
  return groups;
}

std::vector<std::string> expandTerms(std::string_view query, const SynonymGroups& userGroups) {
  std::vector<std::string> result;
  const std::vector<std::string> terms = splitFields(query);
  // The query's own terms go in first, so they precede every synonym.
  for (const auto& t : terms) {
    if (!contains(result, t)) result.push_back(t);
  }
  auto expandWith = [&](const SynonymGroups& groups) {
    for (const auto& t : terms) {
      for (const auto& g : groups) {
        // Containment counts in both directions: "发货单" contains "发货" and brings in that group's
        // four words, and "刹车" lies within "刹车片". Empty words would match everything, so both
        // parsers drop them.
        bool match = std::any_of(g.begin(), g.end(), [&](const std::string& w) {
          return t.find(w) != std::string::npos || w.find(t) != std::string::npos;
        });
        if (!match) continue;
        for (const auto& w : g) {
          if (!contains(result, w)) result.push_back(w);
        }
      }
    }
  };
  // Built-in groups first, then the user's, for each term in turn.
  SynonymGroups all = builtinSynonyms();
  all.insert(all.end(), userGroups.begin(), userGroups.end());
  expandWith(all);
  return result;
}

}  // namespace store
