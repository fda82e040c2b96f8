/*
 * Decides what closing, showing and leaving mean for the main window. A close request passes
 * through eventFilter, which lets it go on only when the quitting flag is set and otherwise hides
 * or minimises the window. exitApp sets that flag first and then closes the window through the
 * same path.
 */
#include "app/tray/window_life.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/shell/autostart.h"
#include "app/tray/tray_icon.h"

namespace app {

std::string nativeExePath() {
  return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString();
}

WindowLife::WindowLife(AppContext& ctx, Preferences& prefs, QWidget* window, QObject* parent)
    : QObject(parent), ctx_(ctx), prefs_(prefs), window_(window) {
  setObjectName(QStringLiteral("windowLife"));
  exePath = [] { return nativeExePath(); };
}

// Without a trayAvailable function in the context the tray counts as unreachable, so closing
// minimises the window instead of hiding it.
bool WindowLife::trayReachable() const {
  return tray_ && (ctx_.trayAvailable ? ctx_.trayAvailable() : false);
}

void WindowLife::setupTray() {
  if (tray_) return;
  // Read before the icon is made, so that its menu starts with the right tick.
  readAutoStart();
  tray_ = new TrayIcon(autoStartOn_, this);
  connect(tray_, &TrayIcon::showRequested, this, &WindowLife::showMainWindow);
  connect(tray_, &TrayIcon::autoStartToggled, this, &WindowLife::toggleAutoStart);
  connect(tray_, &TrayIcon::exitRequested, this, &WindowLife::exitApp);
}

void WindowLife::attachClosingHandler() {
  if (window_) window_->installEventFilter(this);
}

void WindowLife::readAutoStart() { autoStartOn_ = autoStartEnabled(exePath()); }

TrayIcon* WindowLife::tray() const { return tray_.data(); }

void WindowLife::toggleAutoStart() {
  const std::string exe = exePath();
  (void)setAutoStart(!autoStartOn_, exe);  // a failure shows as the state read back
  autoStartOn_ = autoStartEnabled(exe);
  // The click has already flipped the checkable entry, so it is set again from the state read
  // back. If writing failed while it was off, the tick goes off again.
  if (tray_) tray_->setAutoStartChecked(autoStartOn_);
#ifdef _WIN32
  const QString onText = QStringLiteral("已设置开机自动启动（登录 Windows 后自动打开 Tarnwick）");
#else
  const QString onText = QStringLiteral("已设置开机自动启动（登录桌面后自动打开 Tarnwick）");
#endif
  emit status(autoStartOn_ ? onText : QStringLiteral("已取消开机自动启动"));
}

void WindowLife::showMainWindow() {
  if (!window_) return;
  if (window_->isMinimized()) {
    // Clears only the minimised bit, so a window that was maximised before comes back maximised.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  emit shown();
}

void WindowLife::exitApp() {
  // Must come before close(): eventFilter reads the flag during that call and would otherwise only
  // hide the window.
  ctx_.quitting.store(true);
  if (tray_) {
    tray_->remove();
    // Later: this may run inside the tray menu's own signal.
    tray_->deleteLater();
    // The QPointer clears itself only once the object is destroyed, which deleteLater puts off, so
    // it is emptied by hand.
    tray_ = nullptr;
  }
  if (window_) window_->close();
}

bool WindowLife::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
  emit captureLayout();
  if (ctx_.quitting.load()) return false;  // the close goes on: the program ends

  // A close event starts out accepted. Without this the close would go on even though the filter
  // returns true.
  event->ignore();
  const bool reachable = trayReachable();
  if (reachable) {
    window_->hide();
  } else {
    // No tray to come back from: a hidden window could never be reached
    // again, so it goes to the task bar and the program keeps running.
    window_->showMinimized();
  }
  if (!prefs_.settings().TrayHintShown) {
    prefs_.setTrayHintShown();
    // Reachable implies that tray_ is set, so it is used without another check.
    if (reachable) {
      tray_->showHint(QStringLiteral("Tarnwick 没有退出"),
                      QStringLiteral("已最小化到任务栏托盘，后台继续更新索引。"
                                     "单击托盘图标回来，右键可以退出软件。"));
    }
  }
  return true;
}

}  // namespace app
