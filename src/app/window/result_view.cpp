#include "app/window/result_view.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include "app/layout/window_bounds.h"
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
  for (size_t c = 0; c < kFirstColumnWidths.size(); ++c) {
    table_->setColumnWidth(static_cast<int>(c), kFirstColumnWidths[c]);
  }
  // A border dragged by the user (or a double click on it) ends the sharing
  // of the spare width; widths the view sets itself do not.
  QHeaderView* header = table_->horizontalHeader();
  header->viewport()->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this, [this] {
    if (!fitting_ && dragging_) userSized_ = true;
  });
  connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this] { userSized_ = true; });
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

bool ResultView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) {
    fitColumns();
  } else if (watched == table_->horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) dragging_ = true;
    if (event->type() == QEvent::MouseButtonRelease) dragging_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

void ResultView::fitColumns() {
  if (userSized_ || table_->model()->columnCount() != 4) return;
  const auto& first = kFirstColumnWidths;
  const int spare = table_->viewport()->width() - (first[0] + first[1] + first[2] + first[3]);
  fitting_ = true;
  // Without spare width the columns keep their first widths and the table scrolls.
  const int extra = spare > 0 ? spare : 0;
  table_->setColumnWidth(0, first[0] + extra / 2);
  table_->setColumnWidth(1, first[1]);
  table_->setColumnWidth(2, first[2] + extra - extra / 2);
  table_->setColumnWidth(3, first[3]);
  fitting_ = false;
}

std::vector<int> ResultView::columnWidths() const {
  std::vector<int> widths;
  if (!userSized_) return widths;
  for (int c = 0; c < table_->model()->columnCount(); ++c) widths.push_back(table_->columnWidth(c));
  return widths;
}

void ResultView::applyColumnWidths(const std::vector<int>& saved) {
  const int n = table_->model()->columnCount();
  std::vector<int> widths(saved.begin(), saved.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(saved.size())));
  // A maximised window is as wide as when the widths were saved there.
  if (!window()->isMaximized()) widths = fitColumnWidths(std::move(widths), table_->viewport()->width());
  for (int c = 0; c < n && static_cast<size_t>(c) < widths.size(); ++c) {
    if (widths[static_cast<size_t>(c)] > 0) table_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  }
  userSized_ = true;
}

void ResultView::selectFirst() { table_->setCurrentIndex(model_->index(0, 0)); }

const store::Hit* ResultView::currentHit() const {
  return model_->hit(table_->currentIndex().row());
}

}  // namespace app
