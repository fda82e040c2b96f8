/*
 * Turns the first damage error into one offer to rebuild the index. report() filters and logs,
 * then offer() waits for a quiet moment, asks, and swaps the store; rebuilt() is emitted only once
 * a new store is in the handle.
 */
#include "app/runs/damage_recovery.h"

#include <QMessageBox>
#include <QTimer>

#include "app/app_context.h"
#include "app/runs/index_opening.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"
#include "store/database.h"

namespace app {

DamageRecovery::DamageRecovery(AppContext& ctx, StoreHandle& stores, std::function<bool()> busy,
                               QWidget* boxOwner, QObject* parent)
    : QObject(parent), ctx_(ctx), stores_(stores), busy_(std::move(busy)), boxOwner_(boxOwner) {}

void DamageRecovery::report(const common::Error& e) {
  if (!store::IsDamaged(e) || asked_) return;
  // Set before the box opens: its event loop can deliver further failures, which would otherwise
  // stack a second box.
  asked_ = true;
  ctx_.indexLog.indexLogf("索引库已损坏：%s（%s）", ctx_.indexPath.c_str(), e.message.c_str());
  offer(e);
}

void DamageRecovery::offer(const common::Error& cause) {
  // The store is replaced below; a task still using it would fail half-way.
  if (busy_ && busy_()) {
    // The error is captured by value, as the caller's reference is gone by then; with this as
    // context the timer dies with the object.
    QTimer::singleShot(500, this, [this, cause] { offer(cause); });
    return;
  }
  if (!askRebuildBox(boxOwner_, ctx_.indexPath, cause, QStringLiteral("搜索和更新都无法完成"),
                     QStringLiteral("以后再说"))) {
    emit status(QStringLiteral("索引库已损坏，可用「设置 → 重置索引」重建"));
    return;
  }
  // The handle lets go of the store before the file under it is renamed.
  stores_.drop();
  auto fresh = rebuildDamagedIndex(ctx_.indexPath, ctx_.indexLog);
  if (!fresh) {
    stores_.replace(nullptr);  // every use checks
    QMessageBox::critical(boxOwner_, QStringLiteral("错误"),
                          QStringLiteral("重建索引库失败：") +
                              QString::fromStdString(explainError(fresh.error())));
    return;
  }
  stores_.replace(std::move(fresh->store));
  emit rebuilt();
}

}  // namespace app
