/*
 * Edits a set of type groups with one check box each, where group 0 stands for no restriction and
 * excludes the rest. The boxes themselves hold the choice: the constructor ticks them from the
 * given set, onToggled clears those that conflict with a new tick, and selection reads them back.
 * A box's place in boxes_ is its group number, which all of these rely on.
 */
#include "app/filters/type_filter_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/window/app_icon.h"
#include "app/window/icons.h"
#include "app/window/widgets.h"
#include "app/window/window_font.h"

namespace app {

TypeFilterDialog::TypeFilterDialog(const TypeSelection& sel, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("typeDialog"));
  setWindowTitle(QStringLiteral("指定类型（可多选）"));
  setWindowIcon(appIconCached());
  setFont(windowFont());
  setMinimumWidth(520);
  setModal(true);

  auto* column = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setSpacing(kGap);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int g = 0; g < kTypeGroupCount; ++g) {
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("typeBox%1").arg(g));
    box->setMaximumSize(24, 24);
    // A set of {2, 3} ticks boxes 2 and 3 and leaves 0 clear; an empty set ticks 0 alone.
    box->setChecked(g == 0 ? sel.empty() : sel.contains(g));
    auto* icon = plainLabel();
    icon->setMaximumSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    if (const QPixmap pix = typeBadge(g); !pix.isNull()) icon->setPixmap(pix);
    auto* label = plainLabel(QString::fromStdString(typeLabel(g)));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(box, g, 0);
    grid->addWidget(icon, g, 1);
    grid->addWidget(label, g, 2);
    boxes_.push_back(box);
  }
  // Connected only once every box exists: the start states are no user's change.
  for (int g = 0; g < kTypeGroupCount; ++g) {
    connect(boxes_[static_cast<size_t>(g)], &QCheckBox::toggled, this,
            [this, g](bool on) { onToggled(g, on); });
  }
  column->addLayout(grid);

  auto* buttons = rowLayout();
  buttons->addStretch(1);
  auto* ok = named(new QPushButton(QStringLiteral("确定")), "typeOkButton");
  auto* cancel = named(new QPushButton(QStringLiteral("取消")), "typeCancelButton");
  ok->setMinimumWidth(76);
  cancel->setMinimumWidth(76);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The setChecked calls here come back through toggled with on false and return at once, so they do
// not loop. With 2 and 3 ticked, ticking 0 clears both; ticking 2 again then clears 0.
void TypeFilterDialog::onToggled(int group, bool on) {
  if (!on) return;  // unticking leaves the other boxes alone
  if (group == 0) {
    for (size_t i = 1; i < boxes_.size(); ++i) boxes_[i]->setChecked(false);
  } else {
    boxes_[0]->setChecked(false);
  }
}

TypeSelection TypeFilterDialog::selection() const {
  TypeSelection sel;
  // With no box ticked the loop below adds nothing, so the result is the same empty set. A dialog
  // opened with it shows box 0 ticked again.
  if (boxes_[0]->isChecked()) return sel;
  for (int g = 1; g < kTypeGroupCount; ++g) {
    if (boxes_[static_cast<size_t>(g)]->isChecked()) sel.insert(g);
  }
  return sel;
}

}  // namespace app
