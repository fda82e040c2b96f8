// A small option parser: "--name value", "--name=value", flags, and
// positional arguments, with usage errors as values.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "store/store.h"

namespace cli {

struct Parsed {
  std::map<std::string, std::vector<std::string>> values;  // option -> every value given
  std::set<std::string> flags;
  std::vector<std::string> positional;

  bool flag(const std::string& name) const { return flags.count(name) > 0; }
  std::optional<std::string> value(const std::string& name) const;
};

// valueOptions take a value; flagOptions do not. Anything else starting
// with "--" is a usage error.
common::Result<Parsed> parseArgs(const std::vector<std::string>& args,
                                 const std::set<std::string>& valueOptions,
                                 const std::set<std::string>& flagOptions);

// The database path: --db, else index.db in the data folder.
std::string dbPath(const Parsed& p);

// Opens an index that must already exist, for reading only: reading
// commands never create one (a mistyped --db would otherwise answer with
// an empty index) and work on an index they may not write.
common::Result<std::unique_ptr<store::Store>> openExisting(const std::string& db);
// What the command line says of a damaged index.
std::string damagedMessage(const std::string& db, const common::Error& e);

int usageError(const std::string& message);
int runtimeError(const std::string& message);
// A failed read of the index: the damage message when the index is damaged.
int indexError(const std::string& db, const common::Error& e);

}  // namespace cli
