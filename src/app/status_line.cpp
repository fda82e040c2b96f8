// The status line and the two idle texts.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/app_context.h"
#include "app/main_window.h"

namespace app {

QString cutStatusText(const QString& text, int limit) {
  // Counts code points, not UTF-16 units, so a character outside the basic plane counts as one and
  // is never cut in half. A shortened text has limit code points plus the ellipsis.
  QList<uint> cps = text.toUcs4();
  if (cps.size() <= limit) return text;
  cps.resize(limit);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size()) +
         QStringLiteral("…");
}

void MainWindow::setStatus(const QString& text) {
  const QString shown = cutStatusText(text);
  if (!statusLabel) return;
  // The search box's text, selection and cursor are read before the label changes, so that they
  // can be put back afterwards.
  const bool focus = searchHasFocus();
  QLineEdit* edit = queryCombo ? queryCombo->lineEdit() : nullptr;
  QString editText;
  int selStart = -1, selLength = 0, cursor = 0;
  if (focus && edit) {
    editText = edit->text();
    selStart = edit->selectionStart();
    selLength = edit->selectionLength();
    cursor = edit->cursorPosition();
  }
  setLabelTextRaw(statusLabel, shown);
  // Saved positions fit only the text they were read from, so nothing is restored if it has
  // changed.
  if (focus && edit && edit->text() == editText) {
    // Qt reports a selection start of -1 when nothing is selected.
    if (selStart < 0) {
      edit->setCursorPosition(cursor);
    } else if (cursor == selStart) {  // selected backwards: keep the cursor at the start
      // Characters 2 to 5 selected backwards have start 2, length 3 and cursor 2; setSelection(5,
      // -3) selects them again and ends at 2.
      edit->setSelection(selStart + selLength, -selLength);
    } else {
      edit->setSelection(selStart, selLength);
    }
  }
}

void MainWindow::setLabelTextRaw(QLabel* label, const QString& text) {
  // statusLabel has a fixed width, so a new text does not lay the window out again.
  if (label) label->setText(text);
}

bool MainWindow::searchHasFocus() const {
  if (!queryCombo) return false;
  const QWidget* f = QApplication::focusWidget();
  return f && (f == queryCombo || f == queryCombo->lineEdit());
}

void MainWindow::refreshCountLbl() {
  if (!sideLabel || !ctx_.store) return;
  auto n = ctx_.store->Count();
  // An error or an empty index leaves the label's earlier text in place.
  if (!n || *n <= 0) return;
  setLabelTextRaw(sideLabel, QStringLiteral("已索引 %1 个文件").arg(*n));
}

void MainWindow::refreshStatusIdle() {
  // A missing store is turned into a failed result, so it shares the branch for a failed count.
  auto n = ctx_.store ? ctx_.store->Count() : common::Result<int64_t>(common::fail("no store"));
  if (!n) {
    setStatus(QStringLiteral("就绪"));
  } else {
    std::string scope = scopePrefix();
    setStatus(QStringLiteral("已索引 %1 个文件 · 自定义目录 %2 个 · 当前范围：%3")
                  .arg(*n)
                  .arg(ctx_.settings.CustomDirs.size())
                  .arg(scope.empty() ? QStringLiteral("全盘") : QString::fromStdString(scope)));
  }
  refreshCountLbl();
}

}  // namespace app
