// The parts of a search request that need no widgets: the history list,
// the options from the drop-down rows and the completion's status text.
#pragma once

#include <string>
#include <vector>

#include "platform/paths.h"
#include "store/records.h"

namespace app {

inline constexpr size_t kHistoryMax = 20;

// query first, then the old entries not byte-for-byte equal to it, at most 20.
std::vector<std::string> pushedHistory(const std::vector<std::string>& old,
                                       const std::string& query);

// Mode and scope of SearchOpts from the rows of modeCombo and fieldCombo
// (-1 for no selection).
store::SearchMode modeForRow(int row);
store::SearchScope scopeForRow(int row);

// "返回 %d 个结果，耗时 %.3f 秒，搜索完成。" with the limit text and the note.
std::string searchDoneText(size_t hits, int limit, double seconds, int added);

// The 目录 and 类型 cells of a hit. The folder is split off at the form's
// own separators only: on Linux a backslash is part of a file name.
std::string parentFolder(const std::string& path, platform::PathStyle style = platform::kNativeStyle);
std::string typeCell(const std::string& ext);

}  // namespace app
