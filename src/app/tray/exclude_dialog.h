// 排除文件夹: a modal dialog over a working copy of the exclude list. The
// list handed in is never changed in place; OK hands a new one back.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace app {

class ExcludeDialog : public QDialog {
  Q_OBJECT

 public:
  using ChooseFolder = std::function<QString(QWidget* parent, const QString& title)>;

  ExcludeDialog(std::vector<std::string> workingCopy, ChooseFolder chooseFolder,
                QWidget* parent = nullptr);

  // The working copy as it stands.
  const std::vector<std::string>& dirs() const { return dirs_; }

  // 添加文件夹…: a folder already listed, in any letter case, is left out.
  void addFolder();
  // 删除所选: nothing when no row is selected.
  void deleteSelected();

 private:
  void showList();

  std::vector<std::string> dirs_;
  ChooseFolder chooseFolder_;
  QListWidget* list_;
};

}  // namespace app
