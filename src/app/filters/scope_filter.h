// Where to search: the folder (all, a drive, a custom folder, or the entry
// that adds one) and whether names, contents or both are searched.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "store/records.h"

class QComboBox;
class QLabel;
class QStringListModel;

namespace app {

class Preferences;

class ScopeFilter : public QWidget {
  Q_OBJECT

 public:
  using DrivesFn = std::function<std::vector<std::string>()>;
  // The folder-browse dialog: the chosen folder, empty when cancelled.
  using ChooseFolderFn = std::function<QString(const QString& title)>;

  ScopeFilter(Preferences& prefs, DrivesFn listDrives, ChooseFolderFn chooseFolder,
              QWidget* parent = nullptr);

  // Lists 全部目录, the drives, the custom folders and 自定义 again.
  void refreshRangeModel();
  // The chosen folder; empty for all.
  std::string scopePrefix() const;
  // The name/content choice as the store takes it.
  store::SearchScope field() const;
  // Back to all folders, names and contents.
  void reset();
  bool anyListOpen() const;
  bool rangeListOpen() const;
  // Asks for a folder and adds it to the custom folders.
  void pickCustomFolder();

 signals:
  // A new custom folder was added and chosen as the scope.
  void customFolderAdded(const QString& path);

 private:
  void onScopeChanged();
  void updateRangeIcon();
  void updateScopeIcon();

  Preferences& prefs_;
  DrivesFn listDrives_;
  ChooseFolderFn chooseFolder_;
  std::vector<std::string> driveRoots_;  // the drives at the last refreshRangeModel
  bool scopeEventMuted_ = false;
  bool customPickPending_ = false;

  QLabel* dirIcon_;
  QComboBox* dirCombo_;
  QLabel* fieldIcon_;
  QComboBox* fieldCombo_;
  QStringListModel* rangeModel_;
};

}  // namespace app
