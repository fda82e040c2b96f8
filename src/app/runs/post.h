// Handing work from a task back to the window's thread.
#pragma once

#include <QApplication>
#include <QPointer>
#include <utility>

namespace app {

// Runs fn(*target) on the window's thread, after the events already
// posted, unless target has been destroyed by then. guard is taken on the
// window's thread (where target lives) and only copied by the task.
template <class T, class Fn>
void postTo(const QPointer<T>& guard, Fn fn) {
  QMetaObject::invokeMethod(
      qApp,
      [guard, fn = std::move(fn)]() mutable {
        if (guard) fn(*guard);
      },
      Qt::QueuedConnection);
}

}  // namespace app
