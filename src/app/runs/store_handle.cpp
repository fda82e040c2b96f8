/*
 * Swaps the window's store in a fixed order: the old one is closed and released, the next is set,
 * and only then does replaced() tell listeners.
 */
#include "app/runs/store_handle.h"

namespace app {

StoreHandle::StoreHandle(std::shared_ptr<store::Store> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
  setObjectName(QStringLiteral("storeHandle"));
}

void StoreHandle::drop() {
  close();
  store_.reset();
}

void StoreHandle::replace(std::shared_ptr<store::Store> next) {
  drop();
  store_ = std::move(next);
  emit replaced();
}

void StoreHandle::close() {
  if (store_) (void)store_->Close();
}

}  // namespace app
