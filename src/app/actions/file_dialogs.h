// The file dialogs of the window: Qt's own dialogs, in Chinese throughout
// (folders get a type name where the toolkit's translation has none),
// opening in the folder the caller remembers, else in Documents.
#pragma once

#include <QAbstractFileIconProvider>
#include <QString>
#include <memory>

class QWidget;

namespace app {

// The type column's texts: "文件夹" for folders, the toolkit's for files.
class ChineseFileTypes : public QAbstractFileIconProvider {
 public:
  ChineseFileTypes();
  ~ChineseFileTypes() override;
  QIcon icon(IconType type) const override;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;

 private:
  std::unique_ptr<QAbstractFileIconProvider> base_;
};

// Both give the chosen path, empty when cancelled. remembered: the folder
// to open in when it still exists.
QString chooseFolderDialog(QWidget* parent, const QString& title, const QString& remembered);
QString chooseSaveFileDialog(QWidget* parent, const QString& title, const QString& remembered,
                             const QString& name, const QString& filter);
// Where a dialog opens: remembered when it is a folder, else Documents, else home.
QString dialogStartFolder(const QString& remembered);

}  // namespace app
