// Damage found after opening: an index whose header is intact but whose
// pages were overwritten opens, and only a later run or search meets the
// damage. The first time one does, the window makes the offer it makes at
// start: the damaged file is renamed aside (never deleted) and a new,
// empty index takes its place, to be filled by a full run.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "common/error.h"

class QWidget;

namespace app {

struct AppContext;
class StoreHandle;

class DamageRecovery : public QObject {
  Q_OBJECT

 public:
  // busy tells whether a run or a search still uses the store: the offer
  // waits until none does.
  DamageRecovery(AppContext& ctx, StoreHandle& stores, std::function<bool()> busy, QWidget* boxOwner,
                 QObject* parent = nullptr);

  // A failure of a run, an update or a search; only damage leads anywhere.
  // Asked once per program start: a declined offer is not repeated.
  void report(const common::Error& e);

 signals:
  // A new, empty index is in place.
  void rebuilt();
  void status(const QString& text);

 private:
  void offer(const common::Error& cause);

  AppContext& ctx_;
  StoreHandle& stores_;
  std::function<bool()> busy_;
  QWidget* boxOwner_;
  bool asked_ = false;
};

}  // namespace app
