// The one writer of the settings record: every change goes through here, is
// saved at once and announced with changed(). Window's thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/settings.h"

namespace store {
class RunSettings;
}

namespace app {

class StoreHandle;

class Preferences : public QObject {
  Q_OBJECT

 public:
  // settings lives as long as this object (the process's record).
  Preferences(Settings& settings, std::string path, QObject* parent = nullptr);

  const Settings& settings() const { return s_; }
  const std::string& path() const { return path_; }

  // The run settings that get the exclude list and the size limit whenever
  // they change.
  void setRunSettings(std::shared_ptr<store::RunSettings> runSettings) {
    runSettings_ = std::move(runSettings);
  }
  // The window's index: a store put in place by a reset has the run
  // settings given again as they are then.
  void setStore(const StoreHandle* stores);

  void setAutoIndex(bool on);
  // Whether scanned pages and images are recognised.
  void setRecogniseText(bool on);
  // The size limit; the run settings get it in bytes (below 1 counts as 64 MB).
  void setMaxFileMB(int mb);
  // The exclude list; the run settings get it as a new list, so an index run
  // still reading the old one is not disturbed.
  void setExcludedDirs(std::vector<std::string> dirs);
  // The folders and the name patterns together, handed over as one list.
  void setExclusions(std::vector<std::string> dirs, std::vector<std::string> patterns);
  // The date and size choices of the filter row (keys and custom ends).
  void setDateFilter(std::string key, std::string from, std::string to);
  void setSizeFilter(std::string key, std::string min, std::string max);
  // Automatic updates and recognition on, 64 MB, no exclusions, no window or column layout
  // and the search's own order;
  // folders, history, types and the tray hint stay. The run settings follow.
  void resetDefaults();
  // The window's normal rectangle and whether it is maximised.
  void setWindowBounds(int x, int y, int w, int h, bool maximised);
  void setColumnWidths(std::vector<int> widths);
  // The result table's sort column (-1: the search's order) and order (1: descending).
  void setSort(int column, int order);
  void setTrayHintShown();
  // The folder the next file dialog opens in (empty: none remembered yet).
  QString dialogFolder() const;
  // Keeps the folder holding what a dialog returned, for the next one, and
  // gives chosen back; a cancelled dialog (empty) changes nothing.
  QString rememberDialogChoice(const QString& chosen);
  // Puts query first in the history and returns the new list.
  QStringList pushHistory(const QString& query);
  QStringList history() const;
  // False when the folder is already one of the custom folders.
  bool addCustomDir(const std::string& path);
  // The chosen type groups by name (empty: all types).
  void setTypeNames(std::vector<std::string> names);
  // What an index reset forgets: the custom folders (both keys), the types,
  // the date and the size choice.
  void forgetFoldersAndTypes();

 signals:
  void changed();

 private:
  void save();

  // The exclude list and the size limit to the run settings as they are now.
  void applyToRunSettings();

  Settings& s_;
  std::string path_;
  std::shared_ptr<store::RunSettings> runSettings_;
};

}  // namespace app
