/*
 * Changes the settings record it holds by reference, writes it to its file and tells listeners.
 * The setters end in save(), while a remembered dialog folder is written without the signal. The
 * exclude list and the size limit also go to the run settings, before save(), so that a listener
 * to changed() finds both sides in step. A replaced store has them sent once more.
 */
#include "app/prefs/preferences.h"

#include <QFileInfo>

#include "app/runs/store_handle.h"
#include "app/shell/roots.h"
#include "app/shell/search_texts.h"
#include "store/indexing/run_settings.h"

namespace app {

Preferences::Preferences(Settings& settings, std::string path, QObject* parent)
    : QObject(parent), s_(settings), path_(std::move(path)) {
  setObjectName(QStringLiteral("preferences"));
}

// Writes the whole record, then emits even when writing failed: the values in memory count for
// this session either way.
void Preferences::save() {
  (void)saveSettings(path_, s_);  // a failed save is dropped
  emit changed();
}

void Preferences::setAutoIndex(bool on) {
  s_.AutoIndex = on;
  save();
}

void Preferences::setRecogniseText(bool on) {
  s_.RecogniseText = on;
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
  // A known folder causes no write and no signal.
  if (customDirKnown(s_.CustomDirs, path)) return false;
  s_.CustomDirs.push_back(path);
  save();
  return true;
}

void Preferences::setTypeNames(std::vector<std::string> names) {
  s_.TypeNames = std::move(names);
  save();
}

// All fields are emptied before the single save, so listeners never see a half-forgotten state.
// None of them concerns the run settings.
void Preferences::forgetFoldersAndTypes() {
  s_.Roots.clear();
  s_.CustomDirs.clear();
  s_.TypeNames.clear();
  s_.DateFilter.clear();
  s_.DateFrom.clear();
  s_.DateTo.clear();
  s_.SizeFilter.clear();
  s_.SizeMin.clear();
  s_.SizeMax.clear();
  save();
}

// Only connects: nothing is sent until replaced() fires, and runSettings_ is looked up then, so it
// may be set after this call. Null is ignored.
void Preferences::setStore(const StoreHandle* stores) {
  if (stores) connect(stores, &StoreHandle::replaced, this, &Preferences::applyToRunSettings);
}

void Preferences::applyToRunSettings() {
  if (runSettings_) {
    runSettings_->SetExclude({s_.ExcludedDirs, s_.ExcludedPatterns});
    runSettings_->SetMaxFileSize(maxFileBytes(s_.MaxFileMB));
  }
}

void Preferences::setMaxFileMB(int mb) {
  s_.MaxFileMB = mb;
  if (runSettings_) runSettings_->SetMaxFileSize(maxFileBytes(mb));
  save();
}

void Preferences::setExcludedDirs(std::vector<std::string> dirs) {
  // The patterns are copied into a by-value parameter, so setExclusions can move them back into
  // the same field.
  setExclusions(std::move(dirs), s_.ExcludedPatterns);
}

void Preferences::setExclusions(std::vector<std::string> dirs, std::vector<std::string> patterns) {
  s_.ExcludedDirs = std::move(dirs);
  s_.ExcludedPatterns = std::move(patterns);
  // Reads the record because the parameters have been moved from.
  if (runSettings_) runSettings_->SetExclude({s_.ExcludedDirs, s_.ExcludedPatterns});
  save();
}

void Preferences::setDateFilter(std::string key, std::string from, std::string to) {
  s_.DateFilter = std::move(key);
  s_.DateFrom = std::move(from);
  s_.DateTo = std::move(to);
  save();
}

void Preferences::setSizeFilter(std::string key, std::string min, std::string max) {
  s_.SizeFilter = std::move(key);
  s_.SizeMin = std::move(min);
  s_.SizeMax = std::move(max);
  save();
}

void Preferences::resetDefaults() {
  s_.AutoIndex = true;
  s_.RecogniseText = true;
  s_.MaxFileMB = 64;
  s_.ExcludedDirs.clear();
  s_.ExcludedPatterns.clear();
  // A width and height below 1 count as nothing saved in initialWindowBounds, which then picks the
  // default size.
  s_.WinX = s_.WinY = s_.WinW = s_.WinH = 0;
  s_.WinMax = false;
  s_.ColWidths.clear();
  s_.SortColumn = -1;
  s_.SortOrder = 0;
  if (runSettings_) {
    runSettings_->SetMaxFileSize(maxFileBytes(64));
    runSettings_->SetExclude({});
  }
  save();
}

void Preferences::setWindowBounds(int x, int y, int w, int h, bool maximised) {
  s_.WinX = x;
  s_.WinY = y;
  s_.WinW = w;
  s_.WinH = h;
  s_.WinMax = maximised;
  save();
}

void Preferences::setColumnWidths(std::vector<int> widths) {
  s_.ColWidths = std::move(widths);
  save();
}

void Preferences::setSort(int column, int order) {
  s_.SortColumn = column;
  s_.SortOrder = order;
  save();
}

void Preferences::setTrayHintShown() {
  s_.TrayHintShown = true;
  save();
}

QString Preferences::dialogFolder() const { return QString::fromStdString(s_.DialogDir); }

QString Preferences::rememberDialogChoice(const QString& chosen) {
  if (chosen.isEmpty()) return chosen;
  // Gives the parent of the chosen path: both /a/b/list.csv and a chosen folder /a/b/docs give
  // /a/b.
  const std::string folder = QFileInfo(chosen).absolutePath().toStdString();
  if (folder != s_.DialogDir) {
    s_.DialogDir = folder;
    (void)saveSettings(path_, s_);  // saved, not announced: nothing shows it
  }
  return chosen;
}

}  // namespace app
