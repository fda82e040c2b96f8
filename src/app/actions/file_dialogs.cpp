#include "app/actions/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {

ChineseFileTypes::ChineseFileTypes() : base_(std::make_unique<QFileIconProvider>()) {}
ChineseFileTypes::~ChineseFileTypes() = default;

QIcon ChineseFileTypes::icon(IconType type) const { return base_->icon(type); }
QIcon ChineseFileTypes::icon(const QFileInfo& info) const { return base_->icon(info); }

QString ChineseFileTypes::type(const QFileInfo& info) const {
  if (info.isDir()) return QStringLiteral("文件夹");
  return base_->type(info);
}

namespace {

// Qt's own dialog (not the desktop's), so that the texts and the type
// names are the window's; the options keep it so.
void prepare(QFileDialog& d, const QString& folder) {
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  static ChineseFileTypes types;
  d.setIconProvider(&types);
  d.setDirectory(folder);
}

}  // namespace

QString FileDialogs::startFolder() const {
  if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

QString FileDialogs::chooseFolder(QWidget* parent, const QString& title) {
  QFileDialog d(parent, title);
  prepare(d, startFolder());
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly, true);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  const QString chosen = d.selectedFiles().first();
  lastFolder_ = QFileInfo(chosen).absolutePath();
  return chosen;
}

QString FileDialogs::chooseSaveFile(QWidget* parent, const QString& title, const QString& name,
                                    const QString& filter) {
  QFileDialog d(parent, title);
  prepare(d, startFolder());
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setNameFilter(filter);
  d.selectFile(name);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  const QString chosen = d.selectedFiles().first();
  lastFolder_ = QFileInfo(chosen).absolutePath();
  return chosen;
}

}  // namespace app
