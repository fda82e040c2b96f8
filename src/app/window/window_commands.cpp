/*
 * Carries out four menu commands for the window. Two open a path through the context's openUrl,
 * the data folder directly and the index log once it exists. The other two show fixed text in
 * message boxes parented to boxOwner_. The texts come from free functions that need no window.
 */
#include "app/window/window_commands.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include "app/app_context.h"

namespace app {

// Each list entry becomes one line of the box; adjacent literals inside an entry are a single
// string, so they add no break.
QString helpText() {
  return QStringList{
      QStringLiteral("· 输入关键词（编号、SKU、文件名的一部分都行），点「开始」或按回车搜索。"),
      QStringLiteral(
          "· 搜索模式：普通 = 多个词都要命中；精准 = 整段当一个词；正则 = 正则表达式；高级 = "
          "FTS 原生语法；语义 = "
          "按意思找近似内容（换个说法也能找到，全程本地计算、不联网）。普通模式结果太少时会自动"
          "用语义补上，补的结果名字后面带（语义）标记。"),
      QStringLiteral("· 结果双击打开文件，右键可定位到所在文件夹；右侧预览用「上一个 / "
                     "下一个」在命中处跳转，表格文件会显示成真正的表格。"),
      QStringLiteral("· 索引在后台自动更新：新文件、U "
                     "盘等新设备都会自动入库；不想被索引的文件夹在「设置 → 排除文件夹」里添加。"),
      QStringLiteral("· 索引数据（index.db）只保存在程序所在文件夹，不联网、不上传。"),
  }
      .join(QLatin1Char('\n'));
}

// The bare QString() entries turn into blank lines when joined, which separates the paragraphs.
QString aboutText() {
  return QStringList{
      QStringLiteral("Tarnwick v2.68 — 全文文件搜索"),
      QString(),
      QStringLiteral("本软件原名 Lumbrake，自 v2.66 起更名为 "
                     "Tarnwick，设置与索引文件完全兼容，覆盖到原文件夹即可继续使用。"),
      QString(),
      QStringLiteral("结果列表列宽记忆：名称、修改日期、目录、类型各列拖动调整后会自动保存，下次"
                     "打开保持不变；窗口大小和位置同样会自动记忆。"),
      QString(),
      QStringLiteral("窗口大小自动记忆：调整窗口后自动保存，下次打开恢复到上次的大小和位置，怎么"
                     "退出都不会丢。"),
      QString(),
      QStringLiteral("新增语义搜索：按意思找文件，换个说法也能找到，全程本地计算。"),
      QStringLiteral("v2.59 起老式 .xls "
                     "按真实表格解析（单元格、数字、日期原样提取，不再是文字碎片）；PDF "
                     "按版面分行分栏提取，长编号不会被拆断。升级后请用「设置 → "
                     "重置索引」重建一次索引。"),
      QStringLiteral("索引自动更新（新文件、新设备会自动加入）；也可点上方「立即刷新」立即更新；"
                     "某个文件损坏会自动跳过，并记入 exe 同目录的 lumbrake-index.log；"
                     "程序异常退出时 lumbrake-crash.log 会留下记录。"),
      QStringLiteral("支持 xlsx/xls/docx/pdf/pptx/epub/txt/csv 及 WPS 格式（et/wps/dps)，"),
      QStringLiteral("老式 doc/ppt 等二进制格式尽力提取。索引只存本地，不联网。"),
  }
      .join(QLatin1Char('\n'));
}

// boxOwner is also the QObject parent, so it deletes this object. ctx is kept as a reference and
// must outlive it.
WindowCommands::WindowCommands(AppContext& ctx, QWidget* boxOwner)
    : QObject(boxOwner), ctx_(ctx), boxOwner_(boxOwner) {
  setObjectName(QStringLiteral("windowCommands"));
}

// The result is dropped, so a folder that fails to open gives the user no message from here.
void WindowCommands::openDataDir() {
  (void)ctx_.openUrl(QUrl::fromLocalFile(QString::fromStdString(ctx_.dataDir)));
}

void WindowCommands::openIndexLog() {
  const QString path = QString::fromStdString(ctx_.indexLog.path());
  // A log that was not yet written gets an explanation instead of a request to open a missing
  // file.
  if (!QFileInfo::exists(path)) {
    QMessageBox::information(boxOwner_, QStringLiteral("提示"),
                             QStringLiteral("还没有索引日志，索引运行过后会自动生成。"));
    return;
  }
  (void)ctx_.openUrl(QUrl::fromLocalFile(path));
}

void WindowCommands::showHelp() {
  QMessageBox::information(boxOwner_, QStringLiteral("使用说明"), helpText());
}

void WindowCommands::showAbout() {
  QMessageBox::information(boxOwner_, QStringLiteral("关于 Tarnwick"), aboutText());
}

}  // namespace app
