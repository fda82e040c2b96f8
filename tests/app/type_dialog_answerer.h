// Answers every 指定类型 dialog that shows up while it lives: records the
// boxes as they were shown, clicks the given boxes, then 确定 or 取消.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "app/filters/type_filter_dialog.h"

namespace apptest {

struct TypeDialogAnswerer {
  explicit TypeDialogAnswerer(std::vector<int> clicks = {}, bool ok = true)
      : clicks(std::move(clicks)), ok(ok) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<app::TypeFilterDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      ++shown;
      title = d->windowTitle();
      ticked.clear();
      for (int g = 0; g < 7; ++g) ticked.push_back(box(d, g)->isChecked());
      for (int g : this->clicks) box(d, g)->click();
      after.clear();
      for (int g = 0; g < 7; ++g) after.push_back(box(d, g)->isChecked());
      d->findChild<QPushButton*>(this->ok ? QStringLiteral("typeOkButton")
                                          : QStringLiteral("typeCancelButton"))
          ->click();
    });
    timer.start();
  }
  static QCheckBox* box(QWidget* d, int g) {
    return d->findChild<QCheckBox*>(QStringLiteral("typeBox%1").arg(g));
  }

  std::vector<int> clicks;
  bool ok;
  int shown = 0;
  QString title;
  std::vector<bool> ticked, after;  // the boxes when shown, and before closing
  QTimer timer;
};

}  // namespace apptest
