#pragma once

#include <string>
#include <vector>

namespace cli {

// Each returns the process exit status: 0 ok, 1 error, 2 usage error.
int runExtract(const std::vector<std::string>& args);
int runCount(const std::vector<std::string>& args);
int runIndex(const std::vector<std::string>& args);
int runSearch(const std::vector<std::string>& args);
int runSheets(const std::vector<std::string>& args);

}  // namespace cli
