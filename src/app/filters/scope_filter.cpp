/*
 * Offers the folder and the field to search in, and answers scopePrefix and field from the current
 * rows. The folder list holds the "all" row, the drives, the user's own folders and a last row
 * that adds a folder; driveRoots_ and the CustomDirs setting tell which row is which. Choosing the
 * last row goes through onScopeChanged to a queued pickCustomFolder, which saves the folder,
 * rebuilds the list, selects the new row and emits customFolderAdded.
 */
#include "app/filters/scope_filter.h"

#include <QMessageBox>
#include <QStringListModel>

#include "app/prefs/preferences.h"
#include "app/shell/search_texts.h"
#include "app/window/icons.h"
#include "app/window/widgets.h"

namespace app {

ScopeFilter::ScopeFilter(Preferences& prefs, DrivesFn listDrives, ChooseFolderFn chooseFolder,
                         QWidget* parent)
    : QWidget(parent),
      prefs_(prefs),
      listDrives_(std::move(listDrives)),
      chooseFolder_(std::move(chooseFolder)) {
  setObjectName(QStringLiteral("scopeFilter"));
  rangeModel_ = new QStringListModel(this);
  dirIcon_ = iconView("dirIcon");
  dirCombo_ = fixedCombo("dirCombo", 230, 26);
  dirCombo_->setModel(rangeModel_);
  fieldIcon_ = iconView("fieldIcon");
  fieldCombo_ = fixedCombo("fieldCombo", 150, 26);
  // scopeForRow and scopeBadge are given this row number, so the order of the texts has to match
  // them.
  fieldCombo_->addItems(
      {QStringLiteral("全部文件"), QStringLiteral("仅文件名"), QStringLiteral("仅内容")});

  auto* row = rowLayout(this);
  row->addWidget(dirIcon_);
  row->addWidget(plainLabel(QStringLiteral("目录")));
  row->addWidget(dirCombo_);
  row->addSpacing(12);
  row->addWidget(fieldIcon_);
  row->addWidget(plainLabel(QStringLiteral("名称")));
  row->addWidget(fieldCombo_);

  connect(dirCombo_, &QComboBox::currentIndexChanged, this, &ScopeFilter::onScopeChanged);
  connect(fieldCombo_, &QComboBox::currentIndexChanged, this, &ScopeFilter::updateScopeIcon);
  // Filling the list makes its first entry current, which shows its icon.
  refreshRangeModel();
  // The field texts were added before the signal was connected, so the first icon has to be set by
  // hand.
  updateScopeIcon();
}

void ScopeFilter::refreshRangeModel() {
  // Kept together with the list it fills: scopePrefix counts rows by driveRoots_, so a new drive
  // list without new rows would shift the folders.
  driveRoots_ = listDrives_();
  QStringList items{QStringLiteral("全部目录")};
  for (const auto& d : driveRoots_) items << QString::fromStdString(d);
  for (const auto& d : prefs_.settings().CustomDirs) items << QString::fromStdString(d);
  items << QStringLiteral("自定义");
  rangeModel_->setStringList(items);
}

// With 2 drives and 3 custom folders, row 2 is driveRoots_[1], row 3 is custom[0] and row 5 is
// custom[2]; row 6, the adding entry, has no prefix.
std::string ScopeFilter::scopePrefix() const {
  const int i = dirCombo_->currentIndex();
  const auto& custom = prefs_.settings().CustomDirs;
  const int d = static_cast<int>(driveRoots_.size());
  const int c = static_cast<int>(custom.size());
  // Covers both row 0, all folders, and -1, no current row: an empty prefix.
  if (i < 1) return {};
  if (i <= d) return driveRoots_[static_cast<size_t>(i - 1)];
  if (i <= d + c) return custom[static_cast<size_t>(i - d - 1)];
  return {};
}

store::SearchScope ScopeFilter::field() const { return scopeForRow(fieldCombo_->currentIndex()); }

void ScopeFilter::reset() {
  // Goes through the change signals, so the icons follow the rows.
  dirCombo_->setCurrentIndex(0);
  fieldCombo_->setCurrentIndex(0);
}

bool ScopeFilter::anyListOpen() const { return listOpen(dirCombo_) || listOpen(fieldCombo_); }

bool ScopeFilter::rangeListOpen() const { return listOpen(dirCombo_); }

void ScopeFilter::onScopeChanged() {
  // The last entry adds a folder: the list goes back to 全部目录 at once and
  // the dialog opens after the list has closed, once however often it is chosen.
  if (!scopeEventMuted_ && dirCombo_->count() > 0 &&
      dirCombo_->currentIndex() == dirCombo_->count() - 1) {
    // setCurrentIndex re-enters this method through its signal; while muted, the inner call only
    // updates the icon.
    scopeEventMuted_ = true;
    dirCombo_->setCurrentIndex(0);
    scopeEventMuted_ = false;
    if (!customPickPending_) {
      // Cleared only after pickCustomFolder has returned, so choosing the entry again while its
      // dialog is open queues no second one.
      customPickPending_ = true;
      // Tied to this widget, so a call still queued when the widget is destroyed is dropped.
      QMetaObject::invokeMethod(
          this,
          [this] {
            pickCustomFolder();
            customPickPending_ = false;
          },
          Qt::QueuedConnection);
    }
  }
  updateRangeIcon();
}

void ScopeFilter::pickCustomFolder() {
  const QString chosen = chooseFolder_(QStringLiteral("选择要索引的文件夹"));
  if (chosen.isEmpty()) return;
  // False is taken to mean a duplicate; the list stays as it is, on the row chosen before.
  if (!prefs_.addCustomDir(chosen.toStdString())) {
    QMessageBox::information(window(), QStringLiteral("提示"),
                             QStringLiteral("这个文件夹已经添加过了。"));
    return;
  }
  // Rebuilt before the selection, because the row number below counts the new folder and the
  // drives just read.
  refreshRangeModel();
  scopeEventMuted_ = true;
  // The last custom row, where the new folder is expected: 2 drives and 3 folders give row 5, just
  // before the adding entry at 6.
  dirCombo_->setCurrentIndex(
      static_cast<int>(driveRoots_.size() + prefs_.settings().CustomDirs.size()));
  scopeEventMuted_ = false;
  // Emitted after the selection, so a receiver that asks for scopePrefix gets the row just chosen.
  emit customFolderAdded(chosen);
}

void ScopeFilter::updateRangeIcon() {
  const QByteArray text = dirCombo_->currentText().toUtf8();
  // A drive letter path, or on Linux one of the mounted drives.
  const int i = dirCombo_->currentIndex();
  const int d = static_cast<int>(driveRoots_.size());
  // The colon test also matches a custom folder such as D:\docs, which therefore shows the drive
  // icon; a mount point without a letter is recognised by its row.
  const bool drive = i >= 0 && ((text.size() >= 2 && text[1] == ':') || (i >= 1 && i <= d));
  const QPixmap icon = iconBitmap(drive ? "drive" : "folder");
  if (!icon.isNull()) dirIcon_->setPixmap(icon);
}

void ScopeFilter::updateScopeIcon() {
  const QPixmap icon = scopeBadge(fieldCombo_->currentIndex());
  // Without a picture for the row, the earlier icon stays.
  if (!icon.isNull()) fieldIcon_->setPixmap(icon);
}

}  // namespace app
