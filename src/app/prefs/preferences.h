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
class Store;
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

  // The store that gets the exclude list and the size limit whenever they
  // change, and a store put in place by a reset at once: whichever the
  // handle holds then (none after a failed reopen).
  void setStore(const StoreHandle* stores);

  void setAutoIndex(bool on);
  // The size limit; the store gets it in bytes (below 1 counts as 64 MB).
  void setMaxFileMB(int mb);
  // The exclude list; the store gets it as a new list, so an index run
  // still reading the old one is not disturbed.
  void setExcludedDirs(std::vector<std::string> dirs);
  // Automatic updates on, 64 MB, no exclusions, no window or column layout;
  // folders, history, types and the tray hint stay. The store follows.
  void resetDefaults();
  // The window's normal rectangle and whether it is maximised.
  void setWindowBounds(int x, int y, int w, int h, bool maximised);
  void setColumnWidths(std::vector<int> widths);
  void setTrayHintShown();
  // Puts query first in the history and returns the new list.
  QStringList pushHistory(const QString& query);
  QStringList history() const;
  // False when the folder is already one of the custom folders.
  bool addCustomDir(const std::string& path);
  // The chosen type groups by name (empty: all types).
  void setTypeNames(std::vector<std::string> names);
  // What an index reset forgets: the custom folders (both keys) and the types.
  void forgetFoldersAndTypes();

 signals:
  void changed();

 private:
  void save();

  store::Store* store() const;
  // The exclude list and the size limit to the store as they are now.
  void applyToStore();

  Settings& s_;
  std::string path_;
  const StoreHandle* stores_ = nullptr;
};

}  // namespace app
