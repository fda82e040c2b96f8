// The result list: the table of hits with its context menu. The hits
// themselves live in the model it is given.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

class QTableView;

namespace store {
struct Hit;
}

namespace app {

class ResultModel;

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

  // resultColWidths: the widths in column order; empty while the columns
  // still share the table's width by themselves (nothing the user set).
  std::vector<int> columnWidths() const;
  // Saved widths: only for columns below both lengths, only when positive.
  // The columns then keep their widths.
  void applyColumnWidths(const std::vector<int>& widths);

 signals:
  // The current row changed; hit is null when no row is current.
  void currentHitChanged(const store::Hit* hit);
  void openRequested();
  void revealRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Gives the spare width to 名称 and 目录 until the user sizes a column.
  void fitColumns();

  ResultModel* model_;
  QTableView* table_;
  bool userSized_ = false;  // a border was dragged, or saved widths applied
  bool fitting_ = false;
  bool dragging_ = false;   // a mouse button is down on the header
};

}  // namespace app
