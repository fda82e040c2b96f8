// The menu bar and the result table's context menu.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include "app/app_context.h"
#include "app/main_window.h"

namespace app {

// Each handler is a lambda with the window as its context object, so Qt drops the connection when
// the window goes. Actions that need later tick changes are kept in members.
void MainWindow::buildMenus() {
  QMenuBar* bar = menuBar();

  fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
  fileMenu->addAction(QStringLiteral("打开数据文件夹"), this, [this] { openDataDir(); });
  fileMenu->addAction(QStringLiteral("导出搜索结果…"), this, [this] { exportResults(); });
  fileMenu->addSeparator();
  fileMenu->addAction(QStringLiteral("退出"), this, [this] { exitApp(); });

  settingsMenu = bar->addMenu(QStringLiteral("设置(&O)"));
  settingsMenu->addAction(QStringLiteral("立即刷新索引"), this,
                          [this] { startIndex(false, false); });
  autoIndexAction = settingsMenu->addAction(QStringLiteral("自动更新索引（新文件 / 新设备）"));
  autoIndexAction->setObjectName(QStringLiteral("autoIndexAction"));
  autoIndexAction->setCheckable(true);
  autoIndexAction->setChecked(ctx_.settings.AutoIndex);
  // Bound to triggered, not toggled, so setting the tick from code does not run the command. By
  // the time the handler runs, Qt has already flipped the tick.
  connect(autoIndexAction, &QAction::triggered, this, [this] { toggleAutoIndex(); });
  settingsMenu->addAction(QStringLiteral("排除文件夹…"), this, [this] { showExcludeDialog(); });

  sizeMenu = settingsMenu->addMenu(QStringLiteral("文件大小上限"));
  // No QActionGroup joins these items, so a click flips just the clicked one and the other ticks
  // need setting by code. None is ticked here. mb is captured by value because it is gone once the
  // lambda returns.
  auto sizeItem = [this](const QString& text, int mb) {
    QAction* a = sizeMenu->addAction(text);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, mb] { setMaxFileMB(mb); });
    return a;
  };
  size32Action = sizeItem(QStringLiteral("32 MB"), 32);
  size64Action = sizeItem(QStringLiteral("64 MB（默认）"), 64);
  size128Action = sizeItem(QStringLiteral("128 MB"), 128);

  settingsMenu->addSeparator();
  settingsMenu->addAction(QStringLiteral("重置索引…"), this, [this] { resetAll(); });
  settingsMenu->addAction(QStringLiteral("恢复默认设置…"), this, [this] { resetDefaults(); });

  helpMenu = bar->addMenu(QStringLiteral("帮助(&H)"));
  helpMenu->addAction(QStringLiteral("使用说明"), this, [this] { showHelp(); });
  helpMenu->addAction(QStringLiteral("查看索引日志"), this, [this] { openIndexLog(); });
  helpMenu->addSeparator();
  helpMenu->addAction(QStringLiteral("关于 Tarnwick"), this, [this] { showAbout(); });
}

// Needs resultTable to exist already. With ActionsContextMenu Qt builds the popup from the table's
// own actions, in the order they are added, so no menu event is handled here. The table owns both
// actions.
void MainWindow::buildResultContextMenu() {
  resultTable->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* open = new QAction(QStringLiteral("打开文件"), resultTable);
  connect(open, &QAction::triggered, this, [this] { openSelectedFile(); });
  auto* reveal = new QAction(QStringLiteral("打开所在文件夹"), resultTable);
  connect(reveal, &QAction::triggered, this, [this] { revealSelected(); });
  resultTable->addAction(open);
  resultTable->addAction(reveal);
}

}  // namespace app
