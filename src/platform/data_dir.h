// Where the program keeps index.db, settings.json, synonyms.txt and logs.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, or "." when it cannot be found.
std::string executableDir();

// The data folder: $TARNWICK_DATA_DIR when set; else the executable's folder
// when writable and not a folder named bin; else $XDG_DATA_HOME/tarnwick
// (default ~/.local/share/tarnwick), created on demand.
std::string dataDir();

// dataDir() for a program in exeDir.
std::string dataDirFor(const std::string& exeDir);

}  // namespace platform
