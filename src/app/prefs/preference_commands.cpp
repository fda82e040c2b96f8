/*
 * Runs the preference commands of the menu: it asks the user where needed, hands the answer to
 * Preferences, which stores it, and then emits a status text. The ticks are set from the stored
 * settings after a change, so the menu follows the record and not the click.
 */
#include "app/prefs/preference_commands.h"

#include <QAction>
#include <QMessageBox>

#include "app/prefs/preferences.h"

namespace app {

PreferenceCommands::PreferenceCommands(Preferences& prefs, Items items,
                                       ExcludeDialog::ChooseFolder chooseFolder, QWidget* owner)
    : QObject(owner),
      prefs_(prefs),
      items_(items),
      chooseFolder_(std::move(chooseFolder)),
      owner_(owner) {
  setObjectName(QStringLiteral("preferenceCommands"));
}

void PreferenceCommands::showExcludeDialog() {
  // A copy: the list the store holds is never edited in place.
  ExcludeDialog dialog(prefs_.settings().ExcludedDirs, prefs_.settings().ExcludedPatterns,
                       chooseFolder_, owner_);
  if (dialog.exec() != QDialog::Accepted) return;
  prefs_.setExclusions(dialog.dirs(), dialog.patterns());
  emit status(QStringLiteral("排除名单已更新，下次索引生效（点「立即刷新」立即生效）"));
}

void PreferenceCommands::setMaxFileMB(int mb) {
  prefs_.setMaxFileMB(mb);
  // A click flips the item's own tick, so choosing the limit already in force would untick it;
  // this sets all three again.
  refreshSizeChecks();
  emit status(QStringLiteral("文件大小上限已设为 %1 MB，下次索引生效").arg(mb));
}

void PreferenceCommands::refreshSizeChecks() {
  const int mb = prefs_.settings().MaxFileMB;
  // Null items are skipped. A limit of 50 ticks none, 0 ticks the 64 item.
  if (items_.size32) items_.size32->setChecked(mb == 32);
  if (items_.size64) items_.size64->setChecked(mb < 1 || mb == 64);
  if (items_.size128) items_.size128->setChecked(mb == 128);
}

void PreferenceCommands::resetDefaults() {
  const auto answer = QMessageBox::question(
      owner_, QStringLiteral("恢复默认设置"),
      QStringLiteral("确定要恢复默认设置吗？\n自动更新和扫描件识别开启、文件上限 64 MB、清空排除名单、"
                     "窗口大小和列宽复位；自定义目录和搜索历史会保留。"),
      QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  prefs_.resetDefaults();
  // setChecked does not emit triggered, so handlers bound to that signal stay quiet.
  if (items_.autoIndex) items_.autoIndex->setChecked(true);
  if (items_.recognise) items_.recognise->setChecked(true);
  refreshSizeChecks();
  emit defaultsRestored();
  emit status(QStringLiteral("已恢复默认设置（窗口大小下次打开时生效）"));
}

}  // namespace app
