/*
 * Prints the number of entries in an existing index, after an integrity check if asked.
 */
#include <cinttypes>
#include <cstdio>

#include "cli/args.h"
#include "cli/commands.h"
#include "store/store.h"

namespace cli {

int runCount(const std::vector<std::string>& args) {
  auto p = parseArgs(args, {"db"}, {"check"});
  if (!p) return usageError(p.error().message);
  if (!p->positional.empty()) return usageError("count takes no arguments");
  const std::string db = dbPath(*p);
  auto st = openExisting(db);
  if (!st) return runtimeError(st.error().message);
  // The read-only open above has already proved that the file exists, so reopening for writing
  // does not start from a mistyped path. The count below then uses the new handle.
  if (p->flag("check")) {
    // The full-text tables' own check writes: it needs the index opened for writing.
    st = store::Store::Open(db);
    if (!st) return indexError(db, st.error());
    if (auto ok = (*st)->CheckIntegrity(); !ok) {
      return runtimeError("the index at " + db + " is damaged: " + ok.error().message);
    }
  }
  auto n = (*st)->Count();
  if (!n) return indexError(db, n.error());
  std::printf("%" PRId64 "\n", *n);
  return 0;
}

}  // namespace cli
