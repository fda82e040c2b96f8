#include "app/window/status_row.h"

#include <QProgressBar>

#include "app/window/widgets.h"

namespace app {

QString cutStatusText(const QString& text, int limit) {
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

void StatusRow::setStatus(const QString& text) { setLabelTextRaw(statusLabel_, cutStatusText(text)); }

void StatusRow::setProgress(int percent) { progressBar_->setValue(percent); }

void StatusRow::setIndexedCount(int64_t n) {
  setLabelTextRaw(sideLabel_, n > 0 ? QStringLiteral("已索引 %1 个文件").arg(n) : QString());
}

}  // namespace app
