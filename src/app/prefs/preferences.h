// The one writer of the settings record: every change goes through here, is
// saved at once and announced with changed(). Window's thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/shell/settings.h"

namespace app {

class Preferences : public QObject {
  Q_OBJECT

 public:
  // settings lives as long as this object (the process's record).
  Preferences(Settings& settings, std::string path, QObject* parent = nullptr);

  const Settings& settings() const { return s_; }
  const std::string& path() const { return path_; }

  void setAutoIndex(bool on);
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

  Settings& s_;
  std::string path_;
};

}  // namespace app
