#include "app/preview/preview_pane.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "app/window/widgets.h"

namespace app {

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("previewPane"));
  auto* col = columnLayout(this);
  previewLabel_ =
      named(plainLabel(QStringLiteral("（在左侧点选一个文件，这里预览全文）")), "previewLabel");
  previewEdit_ = named(new QPlainTextEdit, "previewEdit");
  previewEdit_->setReadOnly(true);
  previewEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  previewEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  previewEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  gridPane_ = named(new QWidget, "gridPane");
  auto* gridCol = columnLayout(gridPane_);
  auto* sheetRow = named(new QWidget, "sheetRow");
  auto* sheetLayout = rowLayout(sheetRow);
  sheetCombo_ = named(new QComboBox, "sheetCombo");
  sheetCombo_->setMinimumWidth(220);
  sheetLayout->addWidget(plainLabel(QStringLiteral("工作表:")));
  sheetLayout->addWidget(sheetCombo_);
  sheetLayout->addStretch(1);
  gridTable_ = named(new QTableView, "gridTable");
  gridTable_->setAlternatingRowColors(true);
  gridTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridCol->addWidget(sheetRow);
  gridCol->addWidget(gridTable_);
  gridPane_->hide();

  auto* matchRow = named(new QWidget, "matchRow");
  auto* matchLayout = rowLayout(matchRow);
  prevMatchButton_ = named(new QPushButton(QStringLiteral("上一个匹配")), "prevMatchButton");
  nextMatchButton_ = named(new QPushButton(QStringLiteral("下一个匹配")), "nextMatchButton");
  matchLabel_ = named(plainLabel(), "matchLabel");
  matchLayout->addWidget(prevMatchButton_);
  matchLayout->addWidget(nextMatchButton_);
  matchLayout->addWidget(matchLabel_);
  matchLayout->addStretch(1);

  col->addWidget(previewLabel_);
  col->addWidget(previewEdit_, 1);
  col->addWidget(gridPane_, 1);
  col->addWidget(matchRow);
}

void PreviewPane::clear() {
  gridPane_->hide();
  previewEdit_->show();
  previewEdit_->clear();
}

void PreviewPane::showNoResults() {
  clear();
  setLabelTextRaw(matchLabel_, QString());
  setLabelTextRaw(previewLabel_, QStringLiteral("（没有找到匹配的文件）"));
}

}  // namespace app
