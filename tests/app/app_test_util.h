// Helpers of the window tests: waiting for the event loop, answering boxes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace apptest {

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs the event loop until pred holds or ms have passed.
inline bool waitFor(const std::function<bool()>& pred, int ms = 20000) {
  return QTest::qWaitFor(pred, ms);
}

// Answers every modal box that shows up while it lives: records its title
// and text and presses the given button (or the default one).
struct BoxAnswerer {
  explicit BoxAnswerer(QMessageBox::StandardButton button = QMessageBox::NoButton)
      : answer(button) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      titles << box->windowTitle();
      texts << box->text();
      QAbstractButton* b = answer != QMessageBox::NoButton ? box->button(answer) : nullptr;
      if (b) {
        b->click();
      } else {
        box->accept();
      }
    });
    timer.start();
  }
  QMessageBox::StandardButton answer;
  QStringList titles, texts;
  QTimer timer;
};

}  // namespace apptest
