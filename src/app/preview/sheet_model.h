// sheetModel: the worksheet on show as a table model, the row numbers in
// column 0 and the cells after it; values and tints made as the view draws.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "app/preview/preview_text.h"

namespace app {

class SheetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  static const QColor& currentTint();
  static const QColor& matchTint();

  // The rows shown (kept by the caller while shown) and their column count.
  void setRows(const preview::Rows* rows, int maxCols);
  void setMatches(const std::vector<preview::GridRef>& refs);
  void setCurrent(preview::GridRef ref);
  // Raises rows reset so that values and tints are asked for again.
  void reset();

  int maxCols() const { return maxCols_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

 private:
  static uint64_t key(int row, int col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }

  const preview::Rows* rows_ = nullptr;
  int maxCols_ = 0;
  std::unordered_set<uint64_t> matchSet_;
  preview::GridRef curRef_;
  bool hasCur_ = false;
};

}  // namespace app
