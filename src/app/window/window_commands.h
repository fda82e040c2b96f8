// The window's own commands: the data folder, the index log, help and About.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace app {

struct AppContext;

class WindowCommands : public QObject {
  Q_OBJECT

 public:
  // Boxes are owned by boxOwner, which also owns this object.
  WindowCommands(AppContext& ctx, QWidget* boxOwner);

  void openDataDir();
  void openIndexLog();
  void showHelp();
  void showAbout();

 private:
  AppContext& ctx_;
  QWidget* boxOwner_;
};

QString helpText();
QString aboutText();

}  // namespace app
