// The status row: the status line, the progress bar and the count of
// indexed files.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"

class QLabel;
class QProgressBar;

namespace app {

class StatusRow : public QWidget {
  Q_OBJECT

 public:
  explicit StatusRow(const QString& firstStatus, QWidget* parent = nullptr);

  // Shows text, cut to 62 code points; a cut text is whole in the tooltip.
  void setStatus(const QString& text);
  void setProgress(int percent);
  // "已索引 %d 个文件" beside the progress bar; empty for an empty index.
  void setIndexedCount(int64_t n);

 private:
  QLabel* statusLabel_;
  QProgressBar* progressBar_;
  QLabel* sideLabel_;
};

// The status line while nothing runs, from the store's count and the number
// of custom folders: 就绪 when the count fails; with the search scope (none:
// 全盘) once the window is in use, or at start, without a scope, a hint
// what to do next.
QString idleStatusText(const common::Result<int64_t>& count, size_t customDirs,
                       const std::optional<std::string>& scope = std::nullopt);

// The first `limit` code points of text, with "…" appended when cut.
QString cutStatusText(const QString& text, int limit = 62);

}  // namespace app
