/*
 * Carries out the three actions on search hits and reports the outcome of an export. Opening and
 * revealing turn the hit's stored path into URLs and call the hooks in ctx_, so no desktop code is
 * called directly. Exporting asks for a file name through ctx_ and prefs_, writes the list, and
 * ends in an error box or the status signal.
 */
#include "app/actions/result_actions.h"

#include <QFile>
#include <QMessageBox>

#include "app/actions/desktop.h"
#include "app/app_context.h"
#include "app/prefs/preferences.h"
#include "app/shell/error_texts.h"
#include "app/shell/result_csv.h"
#include "app/shell/search_texts.h"
#include "store/records.h"

namespace app {

ResultActions::ResultActions(AppContext& ctx, Preferences& prefs, QWidget* owner, QObject* parent)
    : QObject(parent), ctx_(ctx), prefs_(prefs), owner_(owner) {
  setObjectName(QStringLiteral("resultActions"));
}

void ResultActions::openSelectedFile(const store::Hit* hit) {
  if (!hit) return;
  (void)ctx_.openUrl(fileUrl(hit->Path));
}

void ResultActions::revealSelected(const store::Hit* hit) {
  if (!hit) return;
  // The parent folder goes along for the case that no file manager can show the file itself.
  ctx_.revealFile(fileUrl(hit->Path), fileUrl(parentFolder(hit->Path)));
}

void ResultActions::exportResults(const std::vector<store::Hit>& hits) {
  // Checked before the dialog, so nobody picks a name for an export with no rows.
  if (hits.empty()) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("当前没有搜索结果可导出，请先搜索。"), QMessageBox::Ok, owner_);
    box.exec();
    return;
  }
  const QString chosen =
      prefs_.rememberDialogChoice(ctx_.chooseSaveFile(
          owner_, QStringLiteral("导出搜索结果"), prefs_.dialogFolder(),
          QString::fromUtf8(kCsvDefaultName), QStringLiteral("CSV 文件 (*.csv)")));
  // A cancelled dialog ends quietly, with neither a box nor a status text.
  if (chosen.isEmpty()) return;
  // encodeName gives the byte form Qt uses for file names, which the writer takes instead of a
  // QString.
  const std::string path = QFile::encodeName(chosen).toStdString();
  if (auto st = exportResultsFile(path, hits); !st) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("导出失败"),
                    QStringLiteral("无法写入导出文件：") +
                        QString::fromStdString(explainError(st.error())),
                    QMessageBox::Ok, owner_);
    box.exec();
    return;
  }
  // The count is filled in before the path: a path containing %1 would otherwise have that part
  // replaced by the next arg call.
  emit status(QStringLiteral("已导出 %1 条结果到 %2").arg(hits.size()).arg(chosen));
}

}  // namespace app
