#include "app/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <exception>

#include "app/app_context.h"
#include "app/instance/single_instance.h"
#include "app/layout/window_bounds.h"
#include "app/runs/index_controller.h"
#include "app/runs/index_opening.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"
#include "app/window/app_icon.h"
#include "app/window/main_window.h"
#include "app/window/status_row.h"
#include "app/window/window_font.h"

namespace app {
namespace {

// Finishes the window in two steps 300 ms apart once the event loop runs;
// a step is dropped when the window is gone by then.
void scheduleStartupSteps(MainWindow& w) {
  QTimer::singleShot(0, &w, [&w] { startupStepA(w); });
  QTimer::singleShot(300, &w, [&w] { startupStepB(w); });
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

void startupStepA(QMainWindow& window) {
  auto& w = static_cast<MainWindow&>(window);
  w.restoreLayout();
  w.refreshSizeChecks();
  w.setupTray();
}

void startupStepB(QMainWindow& window) {
  auto& w = static_cast<MainWindow&>(window);
  if (QIcon icon = appIconCached(); !icon.isNull()) w.setWindowIcon(icon);
  w.resetChoices();
  w.refreshCountLbl();
}

QMainWindow* buildMainWindow(AppContext& ctx, StoreHandle& stores, const QString& firstStatus,
                             QRect bounds) {
  return new MainWindow(ctx, stores, firstStatus, bounds);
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
  QApplication::setDesktopFileName(QStringLiteral("org.tarnwick.Tarnwick"));
  QApplication::setFont(windowFont());
  loadToolkitTranslation(qapp);
  // Dates and numbers in the toolkit's widgets (file dialogs among them)
  // follow the window's language, whatever the system's locale.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // The program ends when the window is destroyed, not when it is hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  // A second start hands over to the program already running on this data
  // folder, before it touches the index or the settings.
  auto instance = SingleInstance::claim(ctx.dataDir, ctx.startedInBackground);
  if (instance.handedOver) return 0;

  auto opened = openWindowIndex(ctx.indexPath, ctx.indexLog, [&ctx](const common::Error& e) {
    return askToRebuild(nullptr, ctx.indexPath, e);
  });
  if (!opened) {
    errorBox(QStringLiteral("启动失败"),
             QStringLiteral("无法打开索引库：") + QString::fromStdString(explainError(opened.error())));
    return 1;
  }
  if (!opened->store) return 1;  // a damaged index the user chose not to rebuild
  const bool rebuilt = !opened->damagedAside.empty();
  // After the application object: gone before it.
  StoreHandle stores(std::move(opened->store));

  int status = 0;
  {
    ctx.runSettings->SetExclude({ctx.settings.ExcludedDirs, ctx.settings.ExcludedPatterns});
    ctx.runSettings->SetMaxFileSize(maxFileBytes(ctx.settings.MaxFileMB));
    // The scope list and the history are filled by the window as it is built.
    const QString firstStatus =
        idleStatusText(stores.get()->Count(), ctx.settings.CustomDirs.size());
    ctx.firstBounds = initialWindowBounds(ctx.settings);
    const FirstBounds& fb = ctx.firstBounds;
    const QRect bounds(fb.x, fb.y, fb.width, fb.height);

    QPointer<MainWindow> window;
    try {
      window = new MainWindow(ctx, stores, firstStatus, bounds);  // deletes itself on close
      QObject::connect(window, &QObject::destroyed, &qapp, [] { QApplication::quit(); });
      if (instance.instance) {
        QObject::connect(instance.instance.get(), &SingleInstance::showRequested, window,
                         &MainWindow::showMainWindow);
      }
      scheduleStartupSteps(*window);
      window->startLayoutWatchers();
      window->indexController().startAutoUpdates();
      if (rebuilt) window->indexController().startIndex(RunKind::Manual);
      status = QApplication::exec();
    } catch (const std::exception& e) {
      errorBox(QStringLiteral("运行错误"), QString::fromUtf8(e.what()));
    }
    ctx.quitting.store(true);
    if (window) {
      window->saveLayout();  // the run ended without the window's close
      delete window;         // closes the store and waits for its tasks
    }
    stores.close();
  }
  return status;
}

}  // namespace app
