// 自定义大小: the smallest and the largest size, typed as 500K or 1.5M;
// an empty box is no bound.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class SizeRangeDialog : public QDialog {
  Q_OBJECT

 public:
  SizeRangeDialog(const QString& min, const QString& max, QWidget* parent = nullptr);

  // As typed, trimmed; valid whenever OK could be pressed.
  QString min() const;
  QString max() const;

 private:
  void check();

  QLineEdit* min_;
  QLineEdit* max_;
  QLabel* problem_;
  QPushButton* ok_;
};

}  // namespace app
