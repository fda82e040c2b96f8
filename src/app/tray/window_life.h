// The program's life outside the window: the tray icon, starting with the
// desktop session, what closing the window does, and the way out.
// Closing only hides the window (background updates go on); 退出 and
// 退出软件 set the quitting flag and close it for good.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class QWidget;

namespace app {

struct AppContext;
class Preferences;
class TrayIcon;

// The running executable's full path in the platform's own form.
std::string nativeExePath();

class WindowLife : public QObject {
  Q_OBJECT

 public:
  WindowLife(AppContext& ctx, Preferences& prefs, QWidget* window, QObject* parent = nullptr);

  // The tray icon with its menu, ticked by the autostart state read now;
  // none when the desktop has no tray at all.
  void setupTray();
  // From now on a close request of the window goes through the closing handler.
  void attachClosingHandler();

  // Reads whether the autostart entry for exePath() is there.
  void readAutoStart();
  // The state as read at start or after the last toggle.
  bool autoStartOn() const { return autoStartOn_; }
  // Writes the opposite state, then reads it back: the tick shows what is
  // really there, never what was meant to be written.
  void toggleAutoStart();
  void showMainWindow();
  // Sets the quitting flag, takes the icon away and closes the window.
  void exitApp();

  TrayIcon* tray() const;

  // Where the autostart entry is read and written, and the program it
  // starts; tests point both elsewhere.
  std::function<std::string()> exePath;

 signals:
  void status(const QString& text);
  // The closing handler's first step: the layout is captured and saved.
  void captureLayout();
  // The window was shown and raised (from the tray, or by a second start).
  void shown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool trayReachable() const;

  AppContext& ctx_;
  Preferences& prefs_;
  QWidget* window_;
  QPointer<TrayIcon> tray_;
  bool autoStartOn_ = false;
};

}  // namespace app
