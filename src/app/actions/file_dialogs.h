// The file dialogs of the window: Qt's own dialogs, in Chinese throughout
// (folders get a type name where the toolkit's translation has none), and
// opening in the folder last chosen in this session, else in Documents.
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

class FileDialogs {
 public:
  QString chooseFolder(QWidget* parent, const QString& title);
  QString chooseSaveFile(QWidget* parent, const QString& title, const QString& name, const QString& filter);
  // Where the next dialog opens.
  QString startFolder() const;

 private:
  QString lastFolder_;
};

}  // namespace app
