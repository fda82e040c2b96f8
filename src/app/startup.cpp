#include "app/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <chrono>
#include <exception>
#include <thread>

#include "app/app_context.h"
#include "app/layout/window_bounds.h"
#include "app/runs/index_controller.h"
#include "app/runs/index_opening.h"
#include "app/shell/autostart.h"
#include "app/tray/window_life.h"
#include "app/window/app_icon.h"
#include "app/window/main_window.h"
#include "app/window/window_font.h"
#include "common/sleep.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Posts fn to the window's thread, where it runs only if the window still exists.
void postToLiveWindow(MainWindow* w, void (*fn)(QMainWindow&)) {
  QPointer<MainWindow> guard(w);
  QMetaObject::invokeMethod(
      qApp,
      [guard, fn] {
        if (guard) fn(*guard);
      },
      Qt::QueuedConnection);
}

// Waits for the window, then finishes it in two steps 300 ms apart.
void startupSetup(AppContext& ctx, std::stop_token stop) {
  MainWindow* w = nullptr;
  while (!(w = ctx.window.load())) {
    if (!common::sleepFor(stop, 50ms)) return;
  }
  postToLiveWindow(w, startupStepA);
  if (!common::sleepFor(stop, 300ms)) return;
  postToLiveWindow(w, startupStepB);
}

// The toolkit's own texts (OK, Yes, No, Cancel) in Simplified Chinese, like
// the rest of the window; left in English when the translation is missing.
void loadToolkitTranslation(QApplication& qapp) {
  auto* tr = new QTranslator(&qapp);
  if (tr->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(tr);
  } else {
    delete tr;
  }
}

void errorBox(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  box.exec();
}

}  // namespace

bool hasBackgroundSwitch(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "/background") return true;
  }
  return false;
}

QString firstStatusText(const common::Result<int64_t>& count, size_t customDirs) {
  if (!count) return QStringLiteral("就绪");
  if (*count == 0) return QStringLiteral("尚未建立索引 · 点上方「立即刷新」，建好后就能搜");
  return QStringLiteral("已索引 %1 个文件 · 自定义目录 %2 个 · 文件有增减时点「立即刷新」更新")
      .arg(*count)
      .arg(customDirs);
}

void startupStepA(QMainWindow& window) {
  auto& w = static_cast<MainWindow&>(window);
  w.restoreLayout();
  w.ctx().columnsApplied.store(true);
  w.refreshSizeChecks();
  w.setupTray();
}

void startupStepB(QMainWindow& window) {
  auto& w = static_cast<MainWindow&>(window);
  if (QIcon icon = appIconCached(); !icon.isNull()) w.setWindowIcon(icon);
  w.resetChoices();
  w.refreshCountLbl();
}

QMainWindow* buildMainWindow(AppContext& ctx, const QString& firstStatus, QRect bounds) {
  return new MainWindow(ctx, firstStatus, bounds);
}

int runMain(int argc, char** argv) {
  AppContext ctx(exeDir());
  ctx.startedInBackground = hasBackgroundSwitch(std::vector<std::string>(argv, argv + argc));

  platform::migrateLogBOM(ctx.dataDir + "/" + kIndexLogName);
  platform::migrateLogBOM(ctx.dataDir + "/" + kCrashLogName);
  redirectCrashLog(ctx.dataDir + "/" + kCrashLogName);
  ctx.settings = loadSettings(ctx.settingsPath);

  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
  QApplication::setFont(windowFont());
  loadToolkitTranslation(qapp);
  // The program ends when the window is destroyed, not when it is hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  auto opened = openWindowIndex(ctx.indexPath, ctx.indexLog, [&ctx](const common::Error& e) {
    return askToRebuild(nullptr, ctx.indexPath, e);
  });
  if (!opened) {
    errorBox(QStringLiteral("启动失败"),
             QStringLiteral("无法打开索引库：") + QString::fromStdString(opened.error().message));
    return 1;
  }
  if (!opened->store) return 1;  // a damaged index the user chose not to rebuild
  const bool rebuilt = !opened->damagedAside.empty();
  ctx.store = std::move(opened->store);

  int status = 0;
  {
    ctx.runSettings->SetExclude(ctx.settings.ExcludedDirs);
    ctx.runSettings->SetMaxFileSize(maxFileBytes(ctx.settings.MaxFileMB));
    ctx.autoStartOn = autoStartEnabled(nativeExePath());
    // The scope list and the history are filled by the window as it is built.
    const QString firstStatus = firstStatusText(ctx.store->Count(), ctx.settings.CustomDirs.size());
    ctx.firstBounds = initialWindowBounds(ctx.settings);
    const FirstBounds& fb = ctx.firstBounds;
    const QRect bounds(fb.x, fb.y, fb.width, fb.height);

    // Declared after the application object: joined before it goes away.
    std::jthread setup([&ctx](std::stop_token st) { startupSetup(ctx, st); });

    try {
      auto* w = new MainWindow(ctx, firstStatus, bounds);  // deletes itself on close
      QObject::connect(w, &QObject::destroyed, &qapp, [&ctx] {
        ctx.window.store(nullptr);
        QApplication::quit();
      });
      ctx.window.store(w);
      w->startLayoutWatchers();
      w->indexController().startAutoUpdates();
      if (rebuilt) w->indexController().startIndex(false, true);
      status = QApplication::exec();
    } catch (const std::exception& e) {
      errorBox(QStringLiteral("运行错误"), QString::fromUtf8(e.what()));
    }
    ctx.quitting.store(true);
    if (MainWindow* w = ctx.window.exchange(nullptr)) {
      w->saveLayout();  // the run ended without the window's close
      delete w;
    }
    // A run still going fails fast on the closed store; both tasks are
    // waited for while the application object still exists.
    if (ctx.store) (void)ctx.store->Close();
    ctx.joinTasks();
  }
  return status;
}

}  // namespace app
