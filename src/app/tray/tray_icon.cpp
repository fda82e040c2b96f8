/*
 * Puts an icon with a three-entry menu in the notification area and turns clicks into the signals
 * showRequested, autoStartToggled and exitRequested. It decides nothing itself: WindowLife
 * receives the signals, does the work and sets the tick through setAutoStartChecked.
 */
#include "app/tray/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/window/app_icon.h"

namespace app {

// The icon is a child of this object, but the menu has no parent: a QMenu takes only a widget as
// parent, and setContextMenu does not take ownership. The destructor therefore deletes it.
TrayIcon::TrayIcon(bool autoStartOn, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu) {
  setObjectName(QStringLiteral("trayIcon"));
  menu_->setObjectName(QStringLiteral("trayMenu"));
  if (QIcon img = appIconCached(); !img.isNull()) icon_->setIcon(img);
  icon_->setToolTip(QStringLiteral("Tarnwick — 全文文件搜索"));

  QAction* open = menu_->addAction(QStringLiteral("打开 Tarnwick"));
  open->setObjectName(QStringLiteral("trayOpenAction"));
  autoStartAction_ = menu_->addAction(QStringLiteral("开机自动启动"));
  autoStartAction_->setObjectName(QStringLiteral("autoStartAction"));
  autoStartAction_->setCheckable(true);
  autoStartAction_->setChecked(autoStartOn);
  menu_->addSeparator();
  QAction* quit = menu_->addAction(QStringLiteral("退出软件"));
  quit->setObjectName(QStringLiteral("trayExitAction"));
  icon_->setContextMenu(menu_);

  connect(open, &QAction::triggered, this, &TrayIcon::showRequested);
  // The tick follows what is read back afterwards, not the click.
  connect(autoStartAction_, &QAction::triggered, this, &TrayIcon::autoStartToggled);
  // The entries are joined through triggered, which a user's click emits and setChecked does not,
  // so setting the tick from code cannot start another toggle.
  connect(quit, &QAction::triggered, this, &TrayIcon::exitRequested);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // Other reasons, such as the right click that opens the menu, emit nothing.
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit showRequested();
  });
  icon_->show();
}

TrayIcon::~TrayIcon() { delete menu_; }

void TrayIcon::setAutoStartChecked(bool on) { autoStartAction_->setChecked(on); }

bool TrayIcon::autoStartChecked() const { return autoStartAction_->isChecked(); }

void TrayIcon::showHint(const QString& title, const QString& text) {
  // Counted for each request, whether or not the desktop really displays the balloon.
  ++hintsShown_;
  lastHintTitle_ = title;
  icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void TrayIcon::remove() { icon_->hide(); }

}  // namespace app
