// 自定义范围: the first and the last day of a modification-date range,
// each from a calendar; an empty last day means up to today.
#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

namespace app {

class DateRangeDialog : public QDialog {
  Q_OBJECT

 public:
  // to may be null (today).
  DateRangeDialog(QDate from, QDate to, QWidget* parent = nullptr);

  QDate first() const;
  // Null when left empty.
  QDate last() const;

 private:
  QDateEdit* first_;
  QDateEdit* last_;
};

}  // namespace app
