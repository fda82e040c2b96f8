// The result list: the table of hits with its context menu. The hits
// themselves live in the model it is given, in the search's order; the
// table shows them through a sorting proxy, and every row read here is
// mapped back to that model.
#pragma once

#include <QModelIndex>
#include <QWidget>
#include <array>
#include <vector>

class QTableView;

namespace store {
struct Hit;
}

namespace app {

class ResultModel;
class ResultSortModel;

// The columns' widths before the user sizes one: 名称, 修改日期, 目录, 类型.
inline constexpr std::array<int, 4> kFirstColumnWidths = {185, 118, 220, 56};

class ResultView : public QWidget {
  Q_OBJECT

 public:
  explicit ResultView(ResultModel* model, QWidget* parent = nullptr);

  // Makes the first row current, which previews it.
  void selectFirst();
  // The hit of the current row; null when there is none.
  const store::Hit* currentHit() const;
  // Every hit in the order shown.
  std::vector<store::Hit> shownHits() const;

  // The column the rows are sorted by, -1 for the search's own order.
  int sortColumn() const;
  Qt::SortOrder sortOrder() const;
  // Sorts as saved; a column the table does not have gives the search's order.
  void applySort(int column, Qt::SortOrder order);

  // resultColWidths: the widths in column order; empty while the columns
  // still share the table's width by themselves (nothing the user set).
  std::vector<int> columnWidths() const;
  // Saved widths: only for columns below both lengths, only when positive.
  // The columns then keep their widths.
  void applyColumnWidths(const std::vector<int>& widths);

 signals:
  // The current row changed; hit is null when no row is current.
  void currentHitChanged(const store::Hit* hit);
  // The user (or applySort) chose another sort; column -1 is the search's order.
  void sortChanged(int column, Qt::SortOrder order);
  void openRequested();
  void revealRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Gives the spare width to 名称 and 目录 until the user sizes a column.
  void fitColumns();
  // The hit of a row as shown.
  const store::Hit* hitAt(const QModelIndex& shown) const;

  ResultModel* model_;
  ResultSortModel* sorted_;
  QTableView* table_;
  bool userSized_ = false;  // a border was dragged, or saved widths applied
  bool fitting_ = false;
  bool dragging_ = false;   // a mouse button is down on the header
};

}  // namespace app
