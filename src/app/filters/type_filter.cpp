#include "app/filters/type_filter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringListModel>

#include "app/window/widgets.h"

namespace app {

TypeFilter::TypeFilter(QWidget* parent) : QWidget(parent) {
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
}

bool TypeFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == typeCombo_) {
    const bool click = event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool f4 = event->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4;
    if (click || f4) {
      emit dialogRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace app
