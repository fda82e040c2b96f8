/*
 * Shows the current type choice as a one-item combo box and turns a press on it into a modal
 * dialog. eventFilter swallows the press and emits dialogRequested, whose queued connection leads
 * to openTypeDialogGuarded and on to openTypeDialog. An accepted dialog replaces selection_, which
 * is then saved, shown and announced, in that order.
 */
#include "app/filters/type_filter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStringListModel>
#include <QTimer>

#include "app/filters/type_filter_dialog.h"
#include "app/prefs/preferences.h"
#include "app/window/icons.h"
#include "app/window/widgets.h"

namespace app {

namespace {
constexpr int kReenableMs = 80;
}

TypeFilter::TypeFilter(Preferences& prefs, QWidget* parent)
    : QWidget(parent),
      prefs_(prefs),
      selection_(typeSelectionFromNames(prefs.settings().TypeNames)) {
  setObjectName(QStringLiteral("typeFilter"));
  summaryModel_ = new QStringListModel(this);
  typeIcon_ = iconView("typeIcon");
  typeCombo_ = fixedCombo("typeCombo", 210, 26);
  typeCombo_->setModel(summaryModel_);
  typeCombo_->installEventFilter(this);
  auto* row = rowLayout(this);
  row->addWidget(typeIcon_);
  row->addWidget(plainLabel(QStringLiteral("类型")));
  row->addWidget(typeCombo_);
  // After the press has been handled, so the dialog's loop does not run inside it.
  connect(this, &TypeFilter::dialogRequested, this, &TypeFilter::openTypeDialogGuarded,
          Qt::QueuedConnection);
  refreshTypeBtn();
}

void TypeFilter::refreshTypeBtn() {
  summaryModel_->setStringList({QString::fromStdString(typeSummaryText(selection_))});
  // Replacing the list resets the model, which can leave the combo without a current item.
  typeCombo_->setCurrentIndex(0);
  if (const QPixmap pix = typeBadge(typeBadgeGroup(selection_)); !pix.isNull()) {
    typeIcon_->setPixmap(pix);
  }
}

// Saves nothing and emits nothing, unlike an accepted dialog; a caller that needs either does it
// itself.
void TypeFilter::reset() {
  selection_.clear();
  refreshTypeBtn();
}

void TypeFilter::persistTypes() { prefs_.setTypeNames(typeNamesFor(selection_)); }

bool TypeFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == typeCombo_) {
    const bool click = event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool f4 = event->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4;
    if (click || f4) {
      // Never the drop-down list; nothing at all while the guard holds.
      if (typeCombo_->isEnabled() && !dialogOpen_) emit dialogRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TypeFilter::openTypeDialogGuarded() {
  // Two presses can both pass eventFilter before the first queued call runs. The second is then
  // delivered inside the dialog's own loop and ends here.
  if (dialogOpen_ || !typeCombo_->isEnabled()) return;
  typeCombo_->setEnabled(false);
  openTypeDialog();
  // The timer starts after the dialog has returned, so the 80 ms count from its closing. The
  // pointer turns null if the combo is deleted meanwhile.
  QPointer<QComboBox> combo = typeCombo_;
  QTimer::singleShot(kReenableMs, this, [combo] {
    if (combo) combo->setEnabled(true);
  });
}

void TypeFilter::openTypeDialog() {
  dialogOpen_ = true;
  TypeFilterDialog dialog(selection_, window());
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Cleared before the result is looked at: left set after a cancel, it would block later presses.
  dialogOpen_ = false;
  if (!ok) return;
  selection_ = dialog.selection();
  persistTypes();
  refreshTypeBtn();
  emit selectionChanged();
}

}  // namespace app
