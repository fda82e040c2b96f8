/*
 * Turns command-line words into options, flags and positionals, and gives the commands their
 * shared ways to find the index, open it and report failure. A command parses first, gets the path
 * from dbPath, then opens it. Errors travel back as values until one of the last functions prints
 * them to standard error and returns the exit code.
 */
#include "cli/args.h"

#include <cstdio>
#include <filesystem>

#include "platform/data_dir.h"

namespace cli {

// The last one given wins: "--db a --db b" yields b. An option given with an empty value still
// counts as given.
std::optional<std::string> Parsed::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

common::Result<Parsed> parseArgs(const std::vector<std::string>& args,
                                 const std::set<std::string>& valueOptions,
                                 const std::set<std::string>& flagOptions) {
  Parsed p;
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Words shorter than three characters land here too, so "-" is a positional and a bare "--" is
    // caught below.
    if (onlyPositional || a.size() < 3 || a.rfind("--", 0) != 0) {
      if (a == "--") {
        onlyPositional = true;
        continue;
      }
      p.positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inlineValue;
    // Splits at the first '=', so "--db=a=b" gives the name db and the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    if (valueOptions.count(name)) {
      if (inlineValue) {
        p.values[name].push_back(*inlineValue);
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even if it starts with "--"; advancing i
        // keeps it from being parsed again.
        p.values[name].push_back(args[++i]);
      } else {
        return common::fail("option --" + name + " needs a value");
      }
    } else if (flagOptions.count(name) && !inlineValue) {
      p.flags.insert(name);
    } else {
      return common::fail("unknown option --" + name);
    }
  }
  return p;
}

std::string dbPath(const Parsed& p) {
  if (auto db = p.value("db")) return *db;
  return (std::filesystem::path(platform::dataDir()) / "index.db").string();
}

common::Result<std::unique_ptr<store::Store>> openExisting(const std::string& db) {
  std::error_code ec;
  // The error_code overload makes a path that cannot be examined count as no index instead of
  // throwing.
  if (!std::filesystem::is_regular_file(db, ec)) {
    return common::fail("no index at " + db + "; build one with: fsearch-cli index ROOT...");
  }
  auto st = store::Store::Open(db, store::OpenMode::ReadOnly);
  if (!st && store::IsDamaged(st.error())) return common::fail(damagedMessage(db, st.error()));
  return st;
}

std::string damagedMessage(const std::string& db, const common::Error& e) {
  return "the index at " + db + " is damaged (" + e.message +
         "); move it aside and build a new one with: fsearch-cli index ROOT...";
}

// Exit code 2 means a wrong command line, 1 a command that failed while running.
int usageError(const std::string& message) {
  std::fprintf(stderr, "fsearch-cli: %s\nRun 'fsearch-cli --help' for usage.\n", message.c_str());
  return 2;
}

int runtimeError(const std::string& message) {
  std::fprintf(stderr, "fsearch-cli: %s\n", message.c_str());
  return 1;
}

int indexError(const std::string& db, const common::Error& e) {
  return runtimeError(store::IsDamaged(e) ? damagedMessage(db, e) : e.message);
}

}  // namespace cli
