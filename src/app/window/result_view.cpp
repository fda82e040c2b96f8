/*
 * Shows the hits in a table, shares out its width and keeps track of the sort. Rows on screen are
 * proxy rows, so each lookup of a hit goes through hitAt, which maps back to the source model.
 * Resizes of the table reach fitColumns through the event filter until userSized_ is set; after
 * that the widths are left to the user. Sorting is driven by the header's indicator alone, for
 * clicks and saved sorts alike.
 */
#include "app/window/result_view.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include "app/layout/window_bounds.h"
#include "app/window/result_model.h"
#include "app/window/result_sort_model.h"
#include "app/window/widgets.h"

namespace app {

ResultView::ResultView(ResultModel* model, QWidget* parent)
    : QWidget(parent), model_(model), sorted_(new ResultSortModel(model, this)) {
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
  // The model has to be set before the widths below, as the header has no sections without one,
  // and before the selection model is connected further down, as setModel creates it.
  table_->setModel(sorted_);
  for (size_t c = 0; c < kFirstColumnWidths.size(); ++c) {
    table_->setColumnWidth(static_cast<int>(c), kFirstColumnWidths[c]);
  }
  // A border dragged by the user (or a double click on it) ends the sharing
  // of the spare width; widths the view sets itself do not.
  QHeaderView* header = table_->horizontalHeader();
  // Mouse and resize events of a scroll area arrive at its viewport, so the filter sits on the two
  // viewports and not on the header and table themselves.
  header->viewport()->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  // The stretched last section also reports a new width when the table is resized. No button is
  // down on the header then, so dragging_ keeps that from counting as the user's choice.
  connect(header, &QHeaderView::sectionResized, this, [this] {
    if (!fitting_ && dragging_) userSized_ = true;
  });
  connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this] { userSized_ = true; });
  col->addWidget(table_);

  // A click on a header sorts by that column, a second one turns the order
  // round, a third goes back to the search's order (no indicator). A new
  // search's hits come sorted the same way.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSortIndicatorClearable(true);
  // Enabling sorting sorts at once by the indicator's column; the indicator is cleared beforehand
  // so that the table starts in the search's order.
  table_->setSortingEnabled(true);
  connect(header, &QHeaderView::sortIndicatorChanged, this, &ResultView::sortChanged);

  // With this policy the table builds its context menu from its own action list, so adding the two
  // actions is enough.
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* open = new QAction(QStringLiteral("打开文件"), table_);
  auto* reveal = new QAction(QStringLiteral("打开所在文件夹"), table_);
  table_->addAction(open);
  table_->addAction(reveal);

  connect(open, &QAction::triggered, this, &ResultView::openRequested);
  connect(reveal, &QAction::triggered, this, &ResultView::revealRequested);
  connect(table_, &QTableView::activated, this, &ResultView::openRequested);
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { emit currentHitChanged(hitAt(current)); });
}

// Only watches: the events go on to the base class and then to the widgets. The viewport already
// has its new width when its resize event arrives, so fitColumns can read it.
bool ResultView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) {
    fitColumns();
  } else if (watched == table_->horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) dragging_ = true;
    if (event->type() == QEvent::MouseButtonRelease) dragging_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

// Starts from the first widths, 579 in all, on every call, so repeated resizes do not add up. A
// viewport of 700 leaves 121 to spare: column 0 gets 60 and becomes 245, column 2 gets the other
// 61 and becomes 281, and the four again make 700.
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
  // Five saved widths for four columns lose the fifth here; the minimum also keeps the copy from
  // running past the end of a shorter list.
  std::vector<int> widths(saved.begin(), saved.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(saved.size())));
  // A maximised window is as wide as when the widths were saved there.
  if (!window()->isMaximized()) widths = fitColumnWidths(std::move(widths), table_->viewport()->width());
  for (int c = 0; c < n && static_cast<size_t>(c) < widths.size(); ++c) {
    if (widths[static_cast<size_t>(c)] > 0) table_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  }
  // From here on fitColumns returns at once and columnWidths reports the widths.
  userSized_ = true;
}

// The first row as sorted, not the model's first hit. In an empty table index(0, 0) is invalid and
// no row becomes current.
void ResultView::selectFirst() { table_->setCurrentIndex(sorted_->index(0, 0)); }

// An invalid index maps to an invalid one with row -1, for which the model returns null. The
// pointer leads into the model's own list, so it must not be kept across a setHits.
const store::Hit* ResultView::hitAt(const QModelIndex& shown) const {
  return model_->hit(sorted_->mapToSource(shown).row());
}

const store::Hit* ResultView::currentHit() const { return hitAt(table_->currentIndex()); }

// Copies the hits, so the list stays valid when the model gets new ones.
std::vector<store::Hit> ResultView::shownHits() const {
  std::vector<store::Hit> hits;
  hits.reserve(static_cast<size_t>(sorted_->rowCount()));
  for (int r = 0; r < sorted_->rowCount(); ++r) {
    if (const store::Hit* h = hitAt(sorted_->index(r, 0))) hits.push_back(*h);
  }
  return hits;
}

int ResultView::sortColumn() const {
  return table_->horizontalHeader()->sortIndicatorSection();
}

Qt::SortOrder ResultView::sortOrder() const {
  return table_->horizontalHeader()->sortIndicatorOrder();
}

void ResultView::applySort(int column, Qt::SortOrder order) {
  // A saved column such as 7 or -3 becomes -1, and an order value that is not descending counts as
  // ascending.
  if (column < 0 || column >= sorted_->columnCount()) column = -1;
  if (order != Qt::DescendingOrder) order = Qt::AscendingOrder;
  // Moving the indicator is what sorts the table, and it emits sortChanged just as a click does.
  table_->horizontalHeader()->setSortIndicator(column, order);
}

}  // namespace app
