#include "app/prefs/preferences.h"

#include "app/shell/roots.h"
#include "app/shell/search_texts.h"

namespace app {

Preferences::Preferences(Settings& settings, std::string path, QObject* parent)
    : QObject(parent), s_(settings), path_(std::move(path)) {
  setObjectName(QStringLiteral("preferences"));
}

void Preferences::save() {
  (void)saveSettings(path_, s_);  // a failed save is dropped
  emit changed();
}

void Preferences::setAutoIndex(bool on) {
  s_.AutoIndex = on;
  save();
}

QStringList Preferences::history() const {
  QStringList items;
  for (const auto& h : s_.History) items << QString::fromStdString(h);
  return items;
}

QStringList Preferences::pushHistory(const QString& query) {
  s_.History = pushedHistory(s_.History, query.toStdString());
  save();
  return history();
}

bool Preferences::addCustomDir(const std::string& path) {
  if (customDirKnown(s_.CustomDirs, path)) return false;
  s_.CustomDirs.push_back(path);
  save();
  return true;
}

void Preferences::setTypeNames(std::vector<std::string> names) {
  s_.TypeNames = std::move(names);
  save();
}

void Preferences::forgetFoldersAndTypes() {
  s_.Roots.clear();
  s_.CustomDirs.clear();
  s_.TypeNames.clear();
  save();
}

}  // namespace app
