#include "app/runs/damage_recovery.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "app/app_context.h"
#include "app/runs/index_opening.h"
#include "app/runs/store_handle.h"
#include "store/database.h"

namespace app {

DamageRecovery::DamageRecovery(AppContext& ctx, StoreHandle& stores, std::function<bool()> busy,
                               QWidget* boxOwner, QObject* parent)
    : QObject(parent), ctx_(ctx), stores_(stores), busy_(std::move(busy)), boxOwner_(boxOwner) {}

void DamageRecovery::report(const common::Error& e) {
  if (!store::IsDamaged(e) || asked_) return;
  asked_ = true;
  ctx_.indexLog.indexLogf("索引库已损坏：%s（%s）", ctx_.indexPath.c_str(), e.message.c_str());
  offer(e);
}

void DamageRecovery::offer(const common::Error& cause) {
  // The store is replaced below; a task still using it would fail half-way.
  if (busy_ && busy_()) {
    QTimer::singleShot(500, this, [this, cause] { offer(cause); });
    return;
  }
  QMessageBox box(QMessageBox::Warning, QStringLiteral("索引库已损坏"),
                  QStringLiteral("索引库文件已损坏，搜索和更新都无法完成：\n%1\n（%2）\n\n"
                                 "重建索引：损坏的文件改名后留在原处，不会删除；"
                                 "程序新建一个空的索引库，并重新为所有目录建立索引，需要一些时间。")
                      .arg(QString::fromStdString(ctx_.indexPath), QString::fromStdString(cause.message)),
                  QMessageBox::Yes | QMessageBox::No, boxOwner_);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("重建索引"));
  box.button(QMessageBox::No)->setText(QStringLiteral("以后再说"));
  box.setDefaultButton(QMessageBox::Yes);
  if (box.exec() != QMessageBox::Yes) {
    emit status(QStringLiteral("索引库已损坏，可用「设置 → 重置索引」重建"));
    return;
  }
  stores_.drop();
  auto fresh = rebuildDamagedIndex(ctx_.indexPath, ctx_.indexLog);
  if (!fresh) {
    stores_.replace(nullptr);  // every use checks
    QMessageBox::critical(boxOwner_, QStringLiteral("错误"),
                          QStringLiteral("重建索引库失败：") + QString::fromStdString(fresh.error().message));
    return;
  }
  stores_.replace(std::move(fresh->store));
  emit rebuilt();
}

}  // namespace app
