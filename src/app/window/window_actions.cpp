/*
 * Fills the menu bar with the file, settings and help menus and stores the commands' actions in
 * members. No signal is connected here, so choosing an entry has no effect beyond its tick until
 * other code connects to it.
 */
#include "app/window/window_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace app {

WindowActions::WindowActions(QMenuBar* bar, bool autoIndexOn, bool recogniseOn, QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("windowActions"));

  // The bar owns the menus and each menu owns the actions it creates, so the stored pointers must
  // not be used once the bar is gone.
  QMenu* fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
  fileMenu->setObjectName(QStringLiteral("fileMenu"));
  openDataDir = fileMenu->addAction(QStringLiteral("打开数据文件夹"));
  exportResults = fileMenu->addAction(QStringLiteral("导出搜索结果…"));
  fileMenu->addSeparator();
  exit = fileMenu->addAction(QStringLiteral("退出"));

  QMenu* settingsMenu = bar->addMenu(QStringLiteral("设置(&O)"));
  settingsMenu->setObjectName(QStringLiteral("settingsMenu"));
  refreshIndex = settingsMenu->addAction(QStringLiteral("立即刷新索引"));
  autoIndex = settingsMenu->addAction(QStringLiteral("自动更新索引（新文件 / 新设备）"));
  autoIndex->setObjectName(QStringLiteral("autoIndexAction"));
  autoIndex->setCheckable(true);
  // Ticked before anything can be connected, so the starting value is not reported to a handler as
  // a change.
  autoIndex->setChecked(autoIndexOn);
  recognise = settingsMenu->addAction(QStringLiteral("识别扫描件和图片中的文字"));
  recognise->setObjectName(QStringLiteral("recogniseAction"));
  recognise->setCheckable(true);
  recognise->setChecked(recogniseOn);
  excludeFolders = settingsMenu->addAction(QStringLiteral("排除文件夹…"));
  QMenu* sizeMenu = settingsMenu->addMenu(QStringLiteral("文件大小上限"));
  sizeMenu->setObjectName(QStringLiteral("sizeMenu"));
  // One tick among the three; none for a hand-edited value of another size.
  auto* sizeGroup = new QActionGroup(this);
  // Under this policy a click on the ticked entry clears it, so a trigger alone does not tell that
  // the entry is now ticked.
  sizeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // The menu shows the entry; membership in the group is what unticks the others.
  auto sizeItem = [sizeMenu, sizeGroup](const QString& text) {
    QAction* a = sizeMenu->addAction(text);
    a->setCheckable(true);
    sizeGroup->addAction(a);
    return a;
  };
  // The three start unticked; the one matching the current limit has to be ticked from outside.
  size32 = sizeItem(QStringLiteral("32 MB"));
  size64 = sizeItem(QStringLiteral("64 MB（默认）"));
  size128 = sizeItem(QStringLiteral("128 MB"));
  settingsMenu->addSeparator();
  resetIndex = settingsMenu->addAction(QStringLiteral("重置索引…"));
  resetDefaults = settingsMenu->addAction(QStringLiteral("恢复默认设置…"));

  QMenu* helpMenu = bar->addMenu(QStringLiteral("帮助(&H)"));
  helpMenu->setObjectName(QStringLiteral("helpMenu"));
  help = helpMenu->addAction(QStringLiteral("使用说明"));
  indexLog = helpMenu->addAction(QStringLiteral("查看索引日志"));
  helpMenu->addSeparator();
  about = helpMenu->addAction(QStringLiteral("关于 Tarnwick"));
}

}  // namespace app
