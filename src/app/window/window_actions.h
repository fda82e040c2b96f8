// Every command of the menu bar as a QAction; the window connects them to
// the parts that carry them out.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace app {

class WindowActions : public QObject {
  Q_OBJECT

 public:
  // Fills bar with the 文件, 设置 and 帮助 menus.
  WindowActions(QMenuBar* bar, bool autoIndexOn, bool recogniseOn, QObject* parent = nullptr);

  QAction* openDataDir;
  QAction* exportResults;
  QAction* exit;
  QAction* refreshIndex;
  QAction* autoIndex;  // checkable
  QAction* recognise;  // checkable
  QAction* excludeFolders;
  QAction* size32;
  QAction* size64;
  QAction* size128;
  QAction* resetIndex;
  QAction* resetDefaults;
  QAction* help;
  QAction* indexLog;
  QAction* about;
};

}  // namespace app
