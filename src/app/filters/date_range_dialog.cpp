/*
 * Lets the user pick a first and a last day, or leave the end open with a checkbox, and offers OK
 * only for a range that is not reversed. The constructor builds the widgets from the given dates
 * and connects them to one check that switches the OK button. After acceptance the caller reads
 * first() and last(), which take their values straight from the widgets.
 */
#include "app/filters/date_range_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include "app/window/app_icon.h"
#include "app/window/widgets.h"

namespace app {
namespace {

// Made without a parent; the form layout hands it to the dialog later.
QDateEdit* dayEdit(const char* name, QDate value) {
  auto* e = named(new QDateEdit, name);
  e->setCalendarPopup(true);
  e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  // The limits come before the value, which is forced into them: 1969-05-01 would show as
  // 1970-01-01.
  e->setMinimumDate(QDate(1970, 1, 1));
  e->setMaximumDate(QDate(9999, 12, 31));
  e->setDate(value);
  e->setMinimumWidth(160);
  return e;
}

}  // namespace

DateRangeDialog::DateRangeDialog(QDate from, QDate to, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dateRangeDialog"));
  setWindowTitle(QStringLiteral("自定义修改日期范围"));
  if (const QIcon icon = appIconCached(); !icon.isNull()) setWindowIcon(icon);
  const QDate today = QDate::currentDate();
  first_ = dayEdit("dateFromEdit", from.isValid() ? from : today);
  last_ = dayEdit("dateToEdit", to.isValid() ? to : today);
  // An open end: the range keeps reaching today as days pass.
  untilToday_ = named(new QCheckBox(QStringLiteral("到今天为止")), "dateToTodayBox");
  // An invalid to means an open end. The box is set before its signal is connected, so the next
  // line has to set the matching state of last_ by hand.
  untilToday_->setChecked(!to.isValid());
  last_->setEnabled(to.isValid());
  connect(untilToday_, &QCheckBox::toggled, last_, [this](bool on) { last_->setEnabled(!on); });
  auto* form = new QFormLayout;
  form->addRow(plainLabel(QStringLiteral("从")), first_);
  form->addRow(plainLabel(QStringLiteral("到（含当天）")), last_);
  form->addRow(QString(), untilToday_);
  auto* buttons = new QDialogButtonBox;
  auto* ok = named(buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole),
                   "dateOkButton");
  named(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), "dateCancelButton");
  // The first day after the last is no range.
  auto check = [this, ok] {
    // With an open end, last() is null and today stands in, so a first day in the future is
    // refused.
    const QDate end = this->last().isValid() ? this->last() : QDate::currentDate();
    // Equal days are a range of one day: 2024-05-10 to 2024-05-10 passes, while 2024-05-10 to
    // 2024-05-09 disables OK.
    ok->setEnabled(this->first() <= end);
  };
  connect(first_, &QDateEdit::dateChanged, this, check);
  connect(last_, &QDateEdit::dateChanged, this, check);
  connect(untilToday_, &QCheckBox::toggled, this, check);
  // Run once by hand, since the dates passed in may already be reversed and no signal has fired
  // for them.
  check();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(buttons);
}

QDate DateRangeDialog::first() const { return first_->date(); }

// The date still shown in the disabled editor is ignored while the box is checked.
QDate DateRangeDialog::last() const { return untilToday_->isChecked() ? QDate() : last_->date(); }

}  // namespace app
