// The commands of the 设置 menu that change preferences: the exclude list,
// the file size limit and the restore of the defaults.
#pragma once

#include <QObject>
#include <QString>

#include "app/tray/exclude_dialog.h"

class QAction;
class QWidget;

namespace app {

class Preferences;

class PreferenceCommands : public QObject {
  Q_OBJECT

 public:
  // The menu items whose ticks these commands keep.
  struct Items {
    QAction* size32;
    QAction* size64;
    QAction* size128;
    QAction* autoIndex;
    QAction* recognise;
  };

  // Boxes and the dialog are owned by owner.
  PreferenceCommands(Preferences& prefs, Items items, ExcludeDialog::ChooseFolder chooseFolder,
                     QWidget* owner);

  // 排除文件夹…
  void showExcludeDialog();
  // The three size items call it with 32, 64 and 128.
  void setMaxFileMB(int mb);
  // Ticks the size item of the current limit (64 for a value below 1).
  void refreshSizeChecks();
  // 恢复默认设置…, after asking.
  void resetDefaults();

 signals:
  void status(const QString& text);
  // The defaults are in the settings; the window shows what it can of them at once.
  void defaultsRestored();

 private:
  Preferences& prefs_;
  Items items_;
  ExcludeDialog::ChooseFolder chooseFolder_;
  QWidget* owner_;
};

}  // namespace app
