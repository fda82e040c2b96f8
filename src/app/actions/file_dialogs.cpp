/*
 * Builds Qt's own file dialogs with the window's type names and date format, and returns the
 * chosen path as a string. Both choose functions find a start folder with dialogStartFolder, let
 * prepare set up the dialog, then add their own mode and run it modally. An empty string means
 * that nothing was chosen.
 */
#include "app/actions/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QStandardPaths>

namespace app {

ChineseFileTypes::ChineseFileTypes() : base_(std::make_unique<QFileIconProvider>()) {}
ChineseFileTypes::~ChineseFileTypes() = default;

QIcon ChineseFileTypes::icon(IconType type) const { return base_->icon(type); }
QIcon ChineseFileTypes::icon(const QFileInfo& info) const { return base_->icon(info); }

QString ChineseFileTypes::type(const QFileInfo& info) const {
  // Folders are answered before the toolkit is asked, so its own folder text does not appear in
  // the type column.
  if (info.isDir()) return QStringLiteral("文件夹");
  return base_->type(info);
}

namespace {

// The toolkit dates its files by the system's locale ("17 Dec" under an
// English or C locale); the window dates them as its result list does.
class ChineseDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    // Column 3 is the modification date in QFileSystemModel; other columns and roles pass through
    // unchanged.
    if (role == Qt::DisplayRole && index.column() == 3) {
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        // The index belongs to this proxy, so it has to be mapped before the file model can read
        // it. An invalid time falls through to the toolkit's own text.
        const QDateTime modified = files->lastModified(mapToSource(index));
        if (modified.isValid()) return modified.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Qt's own dialog (not the desktop's), so that the texts and the type
// names are the window's; the options keep it so.
void prepare(QFileDialog& d, const QString& folder) {
  // Set first: the proxy model below is taken only by Qt's widget dialog, not by a native one.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  // The dialog does not own its icon provider, so one static instance outlives each dialog that
  // uses it.
  static ChineseFileTypes types;
  d.setIconProvider(&types);
  // Owned by the dialog and deleted with it.
  d.setProxyModel(new ChineseDates(&d));
  d.setDirectory(folder);
}

}  // namespace

QString dialogStartFolder(const QString& remembered) {
  // A remembered folder that was deleted since, or a path that is now a file, falls through to
  // Documents.
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

QString chooseFolderDialog(QWidget* parent, const QString& title, const QString& remembered) {
  QFileDialog d(parent, title);
  prepare(d, dialogStartFolder(remembered));
  d.setFileMode(QFileDialog::Directory);
  // Takes effect only in Directory mode, which is set just above.
  d.setOption(QFileDialog::ShowDirsOnly, true);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first();
}

QString chooseSaveFileDialog(QWidget* parent, const QString& title, const QString& remembered,
                             const QString& name, const QString& filter) {
  QFileDialog d(parent, title);
  prepare(d, dialogStartFolder(remembered));
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setNameFilter(filter);
  // The name is proposed after prepare has set the directory, so it refers to the start folder.
  d.selectFile(name);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first();
}

}  // namespace app
