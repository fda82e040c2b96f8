// Opening the window's index, with the offer to rebuild one that is
// damaged instead of ending at every start until the file is deleted.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/logs.h"
#include "common/error.h"
#include "store/store.h"

class QWidget;

namespace app {

struct OpenedIndex {
  std::unique_ptr<store::Store> store;  // null when the user declined a rebuild
  std::string damagedAside;             // where a damaged index went; empty if none
};

// Opens the index at path. When SQLite finds it damaged, ask(cause) decides:
// yes moves the file and its journal aside with a date stamp (nothing is
// deleted) and opens a new, empty index in its place.
common::Result<OpenedIndex> openWindowIndex(const std::string& path, const IndexLog& log,
                                            const std::function<bool(const common::Error&)>& ask);

// Moves the damaged index at path and its journal aside with a date stamp
// and opens a new, empty index in its place.
common::Result<OpenedIndex> rebuildDamagedIndex(const std::string& path, const IndexLog& log);

// The rebuild offer: "索引库文件已损坏，<consequence>：" with the path and
// the cause; 重建索引 (true) or noText.
bool askRebuildBox(QWidget* parent, const std::string& path, const common::Error& cause,
                   const QString& consequence, const QString& noText);

// The question box for a damaged index: 重建索引 (Yes) or 退出 (No).
bool askToRebuild(QWidget* parent, const std::string& path, const common::Error& cause);

}  // namespace app
