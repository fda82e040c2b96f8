#include "app/window/result_view.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

#include "app/window/result_model.h"
#include "app/window/widgets.h"

namespace app {

ResultView::ResultView(ResultModel* model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("resultPane"));
  setMinimumWidth(430);
  auto* col = columnLayout(this);
  table_ = named(new QTableView, "resultTable");
  table_->setMinimumWidth(604);
  table_->setAlternatingRowColors(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionsMovable(true);
  table_->setModel(model_);
  const int widths[] = {185, 118, 220, 56};
  for (int c = 0; c < 4; ++c) table_->setColumnWidth(c, widths[c]);
  col->addWidget(table_);

  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* open = new QAction(QStringLiteral("打开文件"), table_);
  auto* reveal = new QAction(QStringLiteral("打开所在文件夹"), table_);
  table_->addAction(open);
  table_->addAction(reveal);

  connect(open, &QAction::triggered, this, &ResultView::openRequested);
  connect(reveal, &QAction::triggered, this, &ResultView::revealRequested);
  connect(table_, &QTableView::activated, this, &ResultView::openRequested);
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { emit currentHitChanged(model_->hit(current.row())); });
}

void ResultView::selectFirst() { table_->setCurrentIndex(model_->index(0, 0)); }

const store::Hit* ResultView::currentHit() const {
  return model_->hit(table_->currentIndex().row());
}

}  // namespace app
