/*
 * Lets the user type two optional size limits and accepts them only when both can be read and are
 * in order. Each change in either edit runs check, which parses both texts through bound, shows
 * the problem found and switches the OK button to match. The getters hand back text, not byte
 * counts, so a caller has to parse it again.
 */
#include "app/filters/size_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "app/window/app_icon.h"
#include "app/window/widgets.h"
#include "common/byte_size.h"

namespace app {
namespace {

QLineEdit* sizeEdit(const char* name, const QString& text) {
  auto* e = named(new QLineEdit(text), name);
  e->setPlaceholderText(QStringLiteral("如 500K、1.5M、2G；留空表示不限"));
  e->setMinimumWidth(220);
  return e;
}

// Empty: no bound; nothing: not a size.
std::optional<std::optional<int64_t>> bound(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::optional<int64_t>{};
  const auto v = common::parseByteSize(t.toStdString());
  // The outer optional tells a bad text from an empty one: a text parseByteSize refuses leaves
  // here as nothing, while an empty text left above as a present value with no number in it.
  if (!v) return std::nullopt;
  return v;
}

}  // namespace

SizeRangeDialog::SizeRangeDialog(const QString& min, const QString& max, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("sizeRangeDialog"));
  setWindowTitle(QStringLiteral("自定义文件大小范围"));
  if (const QIcon icon = appIconCached(); !icon.isNull()) setWindowIcon(icon);
  min_ = sizeEdit("sizeMinEdit", min);
  max_ = sizeEdit("sizeMaxEdit", max);
  problem_ = named(plainLabel(), "sizeProblemLabel");
  problem_->setStyleSheet(QStringLiteral("color: #c0392b"));
  auto* form = new QFormLayout;
  form->addRow(plainLabel(QStringLiteral("最小（含）")), min_);
  form->addRow(plainLabel(QStringLiteral("最大（含）")), max_);
  auto* buttons = new QDialogButtonBox;
  ok_ = named(buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole),
              "sizeOkButton");
  named(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), "sizeCancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(min_, &QLineEdit::textChanged, this, &SizeRangeDialog::check);
  connect(max_, &QLineEdit::textChanged, this, &SizeRangeDialog::check);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(problem_);
  column->addWidget(buttons);
  // textChanged reports only later edits, so the texts passed in are judged here. This has to stay
  // last: check writes to problem_ and ok_.
  check();
}

void SizeRangeDialog::check() {
  const auto lo = bound(min_->text());
  const auto hi = bound(max_->text());
  QString problem;
  // Tested first because the comparison below reads the inner values, which exist only when both
  // texts could be read.
  if (!lo || !hi) {
    problem = QStringLiteral("大小请写成数字，可带单位 K、M、G，例如 500K、1.5M");
  } else if (*lo && *hi && **lo > **hi) {
    // Equal limits pass, so 1M and 1M keeps OK enabled. With one box empty there is nothing to
    // compare.
    problem = QStringLiteral("最小值不能大于最大值");
  }
  problem_->setText(problem);
  ok_->setEnabled(problem.isEmpty());
}

QString SizeRangeDialog::min() const { return min_->text().trimmed(); }
QString SizeRangeDialog::max() const { return max_->text().trimmed(); }

}  // namespace app
