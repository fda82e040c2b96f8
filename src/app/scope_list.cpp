// The scope list of dirCombo, as far as index runs and searches need it:
// its entries, the chosen folder and the entry that adds a custom folder.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QStringListModel>

#include "app/app_context.h"
#include "app/icons.h"
#include "app/main_window.h"

namespace app {

// The row order is what scopePrefix() and updateRangeIcon() count on: all folders, drives, custom
// folders, and last the entry that opens the folder picker. driveRoots keeps the drives as listed
// here, so a row still maps to the drive it shows.
void MainWindow::refreshRangeModel() {
  driveRoots = ctx_.listDrives();
  QStringList items{QStringLiteral("全部目录")};
  for (const auto& d : driveRoots) items << QString::fromStdString(d);
  for (const auto& d : ctx_.settings.CustomDirs) items << QString::fromStdString(d);
  items << QStringLiteral("自定义");
  rangeModel->setStringList(items);
}

int MainWindow::scopeIndex() const { return dirCombo ? dirCombo->currentIndex() : 0; }

std::string MainWindow::scopePrefix() const {
  const int i = scopeIndex();
  const int d = static_cast<int>(driveRoots.size());
  const int c = static_cast<int>(ctx_.settings.CustomDirs.size());
  // With 2 drives and 3 custom folders, rows 1 and 2 are drives and rows 3 to 5 custom folders;
  // row 4 gives CustomDirs[4 - 2 - 1], the second one. Row 0, no selection and the last row all
  // give an empty prefix.
  if (i < 1) return {};
  if (i <= d) return driveRoots[static_cast<size_t>(i - 1)];
  if (i <= d + c) return ctx_.settings.CustomDirs[static_cast<size_t>(i - d - 1)];
  return {};
}

void MainWindow::onScopeChanged(int) {
  if (!scopeEventMuted && dirCombo->count() > 0 &&
      dirCombo->currentIndex() == dirCombo->count() - 1) {
    // The last row is an action, not a scope, so the choice goes back to row 0. Muting keeps the
    // change signal this causes from being handled as another choice.
    scopeEventMuted = true;
    dirCombo->setCurrentIndex(0);
    scopeEventMuted = false;
    if (!customPickPending) {
      customPickPending = true;
      // The picker opens from a posted call, after this handler has returned; the guard covers a
      // window destroyed in between, and customPickPending keeps a second picker from being
      // queued.
      QPointer<MainWindow> guard(this);
      postToWindow([guard] {
        if (!guard) return;
        guard->pickCustomFolder();
        guard->customPickPending = false;
      });
    }
  }
  updateRangeIcon();
}

void MainWindow::updateRangeIcon() {
  if (!dirIcon || !dirCombo) return;
  const QByteArray text = dirCombo->currentText().toUtf8();
  // A drive letter path, or on Linux one of the mounted drives.
  const int i = dirCombo->currentIndex();
  const int d = static_cast<int>(driveRoots.size());
  const bool drive = i >= 0 && ((text.size() >= 2 && text[1] == ':') || (i >= 1 && i <= d));
  const QPixmap icon = iconBitmap(drive ? "drive" : "folder");
  if (!icon.isNull()) dirIcon->setPixmap(icon);
}

void MainWindow::updateScopeIcon() {
  if (!fieldIcon || !fieldCombo) return;
  const QPixmap icon = scopeBadge(fieldCombo->currentIndex());
  if (!icon.isNull()) fieldIcon->setPixmap(icon);
}

}  // namespace app
