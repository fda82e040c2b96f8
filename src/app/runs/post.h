// Handing work from a task back to the window's thread.
#pragma once

#include <QObject>
#include <utility>

namespace app {

// Runs fn(*target) on target's thread, after the events already posted;
// Qt drops the call when target is destroyed first. A task may call this
// only while target exists: every owner joins its tasks before it goes.
template <class T, class Fn>
void postTo(T* target, Fn fn) {
  QMetaObject::invokeMethod(
      target, [target, fn = std::move(fn)]() mutable { fn(*target); }, Qt::QueuedConnection);
}

}  // namespace app
