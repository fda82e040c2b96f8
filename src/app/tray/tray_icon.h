// The notification-area icon with its menu: 打开 Tarnwick, 开机自动启动,
// 退出软件. A left click opens the window; the menu is on the right button.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace app {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon(bool autoStartOn, QObject* parent = nullptr);
  ~TrayIcon() override;

  // The tick of 开机自动启动.
  void setAutoStartChecked(bool on);
  bool autoStartChecked() const;
  // An information balloon on the icon.
  void showHint(const QString& title, const QString& text);
  // Takes the icon out of the notification area for good.
  void remove();

  QMenu* menu() const { return menu_; }
  QAction* autoStartAction() const { return autoStartAction_; }
  QSystemTrayIcon* icon() const { return icon_; }
  // The balloons shown, for tests: title and text of the last one.
  int hintsShown() const { return hintsShown_; }
  QString lastHintTitle() const { return lastHintTitle_; }

 signals:
  void showRequested();
  void autoStartToggled();
  void exitRequested();

 private:
  QSystemTrayIcon* icon_;
  QMenu* menu_;
  QAction* autoStartAction_;
  int hintsShown_ = 0;
  QString lastHintTitle_;
};

}  // namespace app
