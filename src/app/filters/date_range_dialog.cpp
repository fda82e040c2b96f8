#include "app/filters/date_range_dialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include "app/window/app_icon.h"
#include "app/window/widgets.h"

namespace app {
namespace {

// QDateEdit has no empty state: its minimum stands for it and shows as text.
const QDate kEmpty(1900, 1, 1);

QDateEdit* dayEdit(const char* name, QDate value, const QString& emptyText) {
  auto* e = named(new QDateEdit, name);
  e->setCalendarPopup(true);
  e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  e->setMinimumDate(kEmpty);
  e->setMaximumDate(QDate(9999, 12, 31));
  if (!emptyText.isEmpty()) e->setSpecialValueText(emptyText);
  e->setDate(value.isValid() ? value : kEmpty);
  e->setMinimumWidth(160);
  return e;
}

}  // namespace

DateRangeDialog::DateRangeDialog(QDate from, QDate to, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dateRangeDialog"));
  setWindowTitle(QStringLiteral("自定义修改日期范围"));
  if (const QIcon icon = appIconCached(); !icon.isNull()) setWindowIcon(icon);
  first_ = dayEdit("dateFromEdit", from.isValid() ? from : QDate::currentDate(), {});
  last_ = dayEdit("dateToEdit", to, QStringLiteral("今天"));
  auto* form = new QFormLayout;
  form->addRow(plainLabel(QStringLiteral("从")), first_);
  form->addRow(plainLabel(QStringLiteral("到（含当天，留空表示今天）")), last_);
  auto* clear = named(new QPushButton(QStringLiteral("结束日期留空")), "dateToClearButton");
  connect(clear, &QPushButton::clicked, this, [this] { last_->setDate(kEmpty); });
  form->addRow(QString(), clear);
  auto* buttons = new QDialogButtonBox;
  auto* ok = named(buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole),
                   "dateOkButton");
  named(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), "dateCancelButton");
  // The first day after the last is no range.
  auto check = [this, ok] { ok->setEnabled(!this->last().isValid() || this->first() <= this->last()); };
  connect(first_, &QDateEdit::dateChanged, this, check);
  connect(last_, &QDateEdit::dateChanged, this, check);
  check();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(buttons);
}

QDate DateRangeDialog::first() const { return first_->date(); }

QDate DateRangeDialog::last() const {
  return last_->date() == kEmpty ? QDate() : last_->date();
}

}  // namespace app
