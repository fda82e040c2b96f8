// 自定义范围: the first and the last day of a modification-date range,
// each from a calendar; 到今天为止 leaves the end open (today, whenever the
// search runs).
#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;

namespace app {

class DateRangeDialog : public QDialog {
  Q_OBJECT

 public:
  // to may be null (today).
  DateRangeDialog(QDate from, QDate to, QWidget* parent = nullptr);

  QDate first() const;
  // Null when the range runs to today.
  QDate last() const;

 private:
  QDateEdit* first_;
  QDateEdit* last_;
  QCheckBox* untilToday_;
};

}  // namespace app
