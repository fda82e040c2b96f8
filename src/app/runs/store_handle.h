// The window's index: the one place that holds the current store. Readers
// ask it each time; index runs and searches take their own reference, so a
// store replaced by a reset stays alive until the task using it has ended.
// Window's thread only.
#pragma once

#include <QObject>
#include <memory>

#include "store/store.h"

namespace app {

class StoreHandle : public QObject {
  Q_OBJECT

 public:
  explicit StoreHandle(std::shared_ptr<store::Store> store, QObject* parent = nullptr);

  // The current store; null after a reset failed to reopen the index.
  const std::shared_ptr<store::Store>& get() const { return store_; }

  // Closes the current store and lets it go; a task still using it fails fast.
  void drop();
  // Puts next (null when reopening failed) in place of the dropped store.
  void replace(std::shared_ptr<store::Store> next);
  // Closes the current store and keeps it: the program is ending.
  void close();

 signals:
  // A reset swapped the store (the new one may be null).
  void replaced();

 private:
  std::shared_ptr<store::Store> store_;
};

}  // namespace app
