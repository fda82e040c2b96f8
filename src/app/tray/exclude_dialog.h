// 排除文件夹: a modal dialog over a working copy of the exclude list, its
// folders and then its name patterns. The lists handed in are never changed
// in place; OK hands new ones back.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace app {

class ExcludeDialog : public QDialog {
  Q_OBJECT

 public:
  using ChooseFolder = std::function<QString(QWidget* parent, const QString& title)>;

  ExcludeDialog(std::vector<std::string> workingCopy, std::vector<std::string> patterns,
                ChooseFolder chooseFolder, QWidget* parent = nullptr);

  // The working copy as it stands.
  const std::vector<std::string>& dirs() const { return dirs_; }
  const std::vector<std::string>& patterns() const { return patterns_; }

  // 添加文件夹…: a folder already listed, in any letter case, is left out.
  void addFolder();
  // 添加模式: the pattern typed, trimmed; an empty one or one already
  // listed (in any letter case) is left out.
  void addPattern();
  // 删除所选: nothing when no row is selected.
  void deleteSelected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showList();

  std::vector<std::string> dirs_;
  std::vector<std::string> patterns_;
  ChooseFolder chooseFolder_;
  QListWidget* list_;
  QLineEdit* patternEdit_;
};

}  // namespace app
