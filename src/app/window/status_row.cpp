/*
 * Words the idle status line and shows status, progress and file count in one row. The two free
 * functions only return text and keep no state. The constructor and setStatus both pass their text
 * through cutStatusText, so the fixed-width label gets at most 62 code points and an ellipsis.
 */
#include "app/window/status_row.h"

#include <QProgressBar>

#include "app/window/widgets.h"

namespace app {

QString idleStatusText(const common::Result<int64_t>& count, size_t customDirs,
                       const std::optional<std::string>& scope) {
  // Tested first because the branches below read the count's value.
  if (!count) return QStringLiteral("就绪");
  // No scope and an empty scope differ: the first gives a hint, the second reads 全盘.
  if (!scope) {
    if (*count == 0) return QStringLiteral("尚未建立索引 · 点上方「立即刷新」，建好后就能搜");
    return QStringLiteral("已索引 %1 个文件 · 自定义目录 %2 个 · 文件有增减时点「立即刷新」更新")
        .arg(*count)
        .arg(customDirs);
  }
  // The scope is filled in last, so a folder name containing "%1" is not taken for a place marker.
  return QStringLiteral("已索引 %1 个文件 · 自定义目录 %2 个 · 当前范围：%3")
      .arg(*count)
      .arg(customDirs)
      .arg(scope->empty() ? QStringLiteral("全盘") : QString::fromStdString(*scope));
}

QString cutStatusText(const QString& text, int limit) {
  // Counts code points, not UTF-16 units, so a character outside the basic plane is never split. A
  // text of 63 becomes 62 and "…".
  QList<uint> cps = text.toUcs4();
  if (cps.size() <= limit) return text;
  cps.resize(limit);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size()) +
         QStringLiteral("…");
}

StatusRow::StatusRow(const QString& firstStatus, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statusRow"));
  auto* row = rowLayout(this);
  statusLabel_ = named(plainLabel(), "statusLabel");
  // A fixed width: a new text never lays the window out again.
  statusLabel_->setFixedWidth(560);
  setLabelTextRaw(statusLabel_, cutStatusText(firstStatus));
  progressBar_ = named(new QProgressBar, "progressBar");
  progressBar_->setMinimumSize(220, 16);
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  sideLabel_ = named(plainLabel(), "sideLabel");
  row->addWidget(statusLabel_);
  row->addWidget(progressBar_);
  row->addStretch(1);
  row->addWidget(sideLabel_);
}

void StatusRow::setStatus(const QString& text) {
  const QString shown = cutStatusText(text);
  setLabelTextRaw(statusLabel_, shown);
  // A cut text (an error's technical half, a long path) stays readable whole.
  statusLabel_->setToolTip(shown == text ? QString() : text);
}

void StatusRow::setProgress(int percent) { progressBar_->setValue(percent); }

// A count of zero or less empties the label.
void StatusRow::setIndexedCount(int64_t n) {
  setLabelTextRaw(sideLabel_, n > 0 ? QStringLiteral("已索引 %1 个文件").arg(n) : QString());
}

}  // namespace app
