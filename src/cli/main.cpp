// fsearch-cli: the command-line front end over the same store and
// extraction code as the window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

// Printed to stdout when asked for and to stderr after a mistake. It repeats rules that are
// enforced elsewhere, so change both together: the limit's upper end is kMaxLimit in
// cmd_search.cpp, the forms of SIZE and DATE are those of parseByteSize and parseIsoDate, and the
// exit statuses match commands.h.
const char* const kUsage =
    "usage: fsearch-cli COMMAND [options]\n"
    "\n"
    "Full-text search over a local index of your documents.\n"
    "\n"
    "commands:\n"
    "  extract [--layout] FILE          print the text that would be indexed\n"
    "  index   [--db F] [--auto] [--full-speed] [--wait] [--watch] [--exclude DIR]...\n"
    "          [--exclude-pattern PATTERN]... [--max-file-mb N] [--no-ocr] ROOT...\n"
    "                                   bring the index up to date with the folders,\n"
    "                                   then recognise the text of scanned pages and\n"
    "                                   images (not with --no-ocr);\n"
    "                                   with --watch, keep applying changes until Ctrl-C;\n"
    "                                   PATTERN: a file or folder name with * and ?\n"
    "                                   (*.tmp, ~*), or a path when it holds a / (*/build/*),\n"
    "                                   case ignored; rows that now match are removed\n"
    "  search  [--db F] [--mode normal|exact|regex|fts|semantic] [--scope all|name|content]\n"
    "          [--type .ext[,.ext...]] [--dir PREFIX] [--limit N] [--format text|tsv|json]\n"
    "          [--modified-after DATE] [--modified-before DATE] [--min-size SIZE]\n"
    "          [--max-size SIZE] QUERY\n"
    "                                   search the index; --limit: most results to\n"
    "                                   print, 1 to 100000 (default 500); DATE is\n"
    "                                   YYYY-MM-DD in local time (after: from that day\n"
    "                                   on; before: up to that day, not including it);\n"
    "                                   SIZE in bytes or with K, M, G (500K, 1.5M),\n"
    "                                   both ends included\n"
    "  sheets  [--format text|json] FILE\n"
    "                                   print a workbook's sheets as grids\n"
    "  count   [--db FILE] [--check]    print the number of indexed files\n"
    "                                   (--check: first check the index for damage)\n"
    "  --help                           print this text\n"
    "  --version                        print the program's version\n"
    "\n"
    "The default database is index.db in the data folder\n"
    "($TARNWICK_DATA_DIR, else the program's folder when writable and\n"
    "not a bin folder, else ~/.local/share/tarnwick).\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";

}  // namespace

// Picks the command by the first argument and passes it the rest; what the command returns becomes
// the exit status. A new command needs a branch here, a declaration in commands.h and an entry in
// kUsage.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Running without a command counts as a usage error, unlike asking for help, which returns 0.
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A copy, not a reference: the erase moves the later arguments down, and a reference would then
  // show the next one.
  const std::string cmd = args.front();
  args.erase(args.begin());
  // Help and version are recognised in first place alone; after a command name, --help is passed
  // to that command like its other arguments.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("fsearch-cli %s\n", FSEARCH_VERSION);
    return 0;
  }
  if (cmd == "extract") return cli::runExtract(args);
  if (cmd == "sheets") return cli::runSheets(args);
  if (cmd == "count") return cli::runCount(args);
  if (cmd == "index") return cli::runIndex(args);
  if (cmd == "search") return cli::runSearch(args);
  // Names the unknown word before the usage text. Both go to stderr, so a script reading stdout
  // does not take them for results.
  std::fprintf(stderr, "fsearch-cli: unknown command %s\n\n%s", cmd.c_str(), kUsage);
  return 2;
}
