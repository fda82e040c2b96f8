/*
 * Runs one search over an existing index and prints the hits to stdout. Arguments are checked
 * first and gathered into a store::SearchOpts; the first bad one ends the run with a usage error
 * before the database is opened. The query then goes either straight to the store, for names, or
 * through the search that also adds semantically related files, and both ways end in the same
 * SearchResult. That result is cut to the limit and written hit by hit as text, TSV or JSON.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/args.h"
#include "common/byte_size.h"
#include "common/date_range.h"
#include "cli/commands.h"
#include "store/store.h"
#include "store/search/topup.h"

namespace cli {
namespace {

// Most rows --limit may ask for: each hit's text is read whole.
constexpr int kMaxLimit = 100000;

// Empty items are dropped, so "pdf,,docx," gives pdf and docx; the caller relies on this when it
// reads e[0].
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Keeps a tab or line break inside a value from splitting a TSV row. Going byte by byte cannot
// harm UTF-8, whose multi-byte characters use bytes from 0x80 up.
std::string noTabs(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace

int runSearch(const std::vector<std::string>& args) {
  auto p = parseArgs(args,
                     {"db", "mode", "scope", "type", "dir", "limit", "format", "modified-after",
                      "modified-before", "min-size", "max-size"},
                     {});
  if (!p) return usageError(p.error().message);
  if (p->positional.empty()) return usageError("search needs a QUERY");
  std::string query;
  // Words given without shell quotes are joined by single spaces: search annual report looks for
  // "annual report".
  for (const auto& w : p->positional) query += (query.empty() ? "" : " ") + w;

  store::SearchOpts opts;
  opts.WithContent = false;  // only snippets are printed
  const std::string mode = p->value("mode").value_or("normal");
  // An empty value is refused before the parser sees it and gets the same message as an unknown
  // one; --scope below works alike.
  const auto parsed = mode.empty() ? std::nullopt : store::ParseSearchMode(mode);
  if (!parsed) return usageError("--mode must be normal, exact, regex, fts or semantic");
  opts.Mode = *parsed;
  const std::string scope = p->value("scope").value_or("all");
  const auto parsedScope = scope.empty() ? std::nullopt : store::ParseSearchScope(scope);
  if (!parsedScope) return usageError("--scope must be all, name or content");
  opts.Scope = *parsedScope;
  if (auto t = p->value("type")) {
    for (auto& e : splitList(*t)) {
      for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // PDF and .pdf both become ".pdf".
      opts.Exts.push_back(e[0] == '.' ? e : "." + e);
    }
  }
  opts.PathPrefix = p->value("dir").value_or("");
  // Dates are local days: after D means from D's midnight on, before D up
  // to D's midnight.
  for (const auto& [name, field] :
       {std::pair{"modified-after", &opts.ModifiedFrom}, {"modified-before", &opts.ModifiedBefore}}) {
    // parseIsoDate has already checked that the day has a start, so dayStart gives a value here
    // and the bound cannot silently stay open.
    if (auto v = p->value(name)) {
      const auto day = common::parseIsoDate(*v);
      if (!day) return usageError(std::string("--") + name + " must be a date YYYY-MM-DD");
      *field = common::dayStart(*day);
    }
  }
  for (const auto& [name, field] :
       {std::pair{"min-size", &opts.MinSize}, {"max-size", &opts.MaxSize}}) {
    if (auto v = p->value(name)) {
      *field = common::parseByteSize(*v);
      // This tests for a missing value, not for zero: --min-size 0 is accepted.
      if (!*field) {
        return usageError(std::string("--") + name +
                          " must be a size in bytes, or with K, M or G (1024s): 500K, 1.5M");
      }
    }
  }
  opts.Limit = store::kSearchLimit;
  if (auto l = p->value("limit")) {
    // Digits only: a sign, a fraction or a suffix is a mistake to report,
    // not a number to guess at.
    const char* end = l->data() + l->size();
    int n = 0;
    auto [next, ec] = std::from_chars(l->data(), end, n);
    // from_chars would take a minus sign, hence the look at the first character. "12k" stops
    // early, so next is not end, and a number too big for int sets ec.
    if (l->empty() || !std::isdigit(static_cast<unsigned char>((*l)[0])) || ec != std::errc() ||
        next != end || n < 1 || n > kMaxLimit) {
      return usageError("--limit must be a whole number from 1 to " + std::to_string(kMaxLimit));
    }
    opts.Limit = n;
  }
  const std::string format = p->value("format").value_or("text");
  if (format != "text" && format != "tsv" && format != "json") {
    return usageError("--format must be text, tsv or json");
  }

  const std::string db = dbPath(*p);
  auto st = openExisting(db);
  if (!st) return runtimeError(st.error().message);
  const auto t0 = std::chrono::steady_clock::now();
  // Related files are found by their text, so a search of names alone is
  // never topped up with them.
  common::Result<store::SearchResult> r = store::SearchResult{};
  if (opts.Scope == store::SearchScope::Name) {
    auto plain = (*st)->Search(query, opts);
    // The plain search returns bare hits; they are moved into a SearchResult so that the code
    // below need not know which search ran.
    if (plain) r->Hits = std::move(*plain);
    else r = std::unexpected(plain.error());
  } else {
    r = store::SearchWithTopUp(**st, query, opts);
  }
  // Taken before any printing, so the time covers the search without opening the index or writing
  // output.
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!r) return indexError(db, r.error());
  // --limit caps every row printed; the top-up comes last, so it goes first.
  if (opts.Limit > 0 && r->Hits.size() > static_cast<size_t>(opts.Limit)) {
    // Added must be counted again after the cut: with a limit of 10, 8 direct hits and 5 related
    // ones, 2 related hits remain and Added becomes 2.
    r->Hits.resize(static_cast<size_t>(opts.Limit));
    r->Added = static_cast<int>(std::count_if(r->Hits.begin(), r->Hits.end(),
                                              [](const store::Hit& h) { return h.Semantic; }));
  }

  for (const auto& h : r->Hits) {
    if (format == "json") {
      nlohmann::ordered_json j{{"path", h.Path}, {"name", h.Name},         {"ext", h.Ext},
                       {"mtime", h.Mtime}, {"size", h.Size},       {"snippet", h.Snippet},
                       {"semantic", h.Semantic}, {"score", h.Score}};
      // One object per line. Bytes that are not valid UTF-8, possible in a path, are replaced; by
      // default dump would throw on them.
      std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    } else if (format == "tsv") {
      std::printf("%s\t%s\t%s\t%s\t%lld\t%d\t%.4f\t%s\n", noTabs(h.Path).c_str(),
                  noTabs(h.Name).c_str(), h.Ext.c_str(), store::FormatTime(h.Mtime).c_str(),
                  static_cast<long long>(h.Size), h.Semantic ? 1 : 0, h.Score,
                  noTabs(h.Snippet).c_str());
    } else {
      std::printf("%s%s\n    %s\n", h.Path.c_str(), h.Semantic ? "  (semantic)" : "",
                  h.Snippet.c_str());
    }
  }
  if (format == "text") {
    // The summary goes to stderr, so that redirected stdout holds nothing but hits.
    std::fprintf(stderr, "%zu results%s in %.3f s\n", r->Hits.size(),
                 r->Added ? (" (" + std::to_string(r->Added) + " semantically related)").c_str()
                          : "",
                 secs);
  }
  // Finding nothing is also a success.
  return 0;
}

}  // namespace cli
