/*
 * Serves a worksheet to a Qt view on demand: data() reads text from the caller's rows at call time
 * and picks tints from a set of match positions plus one current position. The setters only store
 * state and tell the view nothing, so reset() has to follow them.
 */
#include "app/preview/sheet_model.h"

#include <QColor>

namespace app {

const QColor& SheetModel::currentTint() {
  static const QColor c(255, 213, 79);
  return c;
}

const QColor& SheetModel::matchTint() {
  static const QColor c(255, 244, 190);
  return c;
}

void SheetModel::setRows(const preview::Rows* rows, int maxCols) {
  rows_ = rows;
  maxCols_ = maxCols;
}

void SheetModel::setMatches(const std::vector<preview::GridRef>& refs) {
  matchSet_.clear();
  for (const auto& r : refs) matchSet_.insert(key(r.row, r.col));
  // The old current position may not be among the new matches, so setCurrent() belongs after this
  // call.
  hasCur_ = false;
}

void SheetModel::setCurrent(preview::GridRef ref) {
  curRef_ = ref;
  hasCur_ = true;
}

void SheetModel::reset() {
  beginResetModel();
  endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
}

int SheetModel::columnCount(const QModelIndex& parent) const {
  // One column more for the row numbers: with maxCols_ 3 the view has columns 0 to 3, and cell
  // column 2 is drawn in 3.
  return parent.isValid() || !rows_ ? 0 : maxCols_ + 1;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !rows_ || static_cast<size_t>(index.row()) >= rows_->size()) return {};
  const int row = index.row(), col = index.column();
  if (role == Qt::DisplayRole) {
    if (col == 0) return row + 1;
    const auto& cells = (*rows_)[static_cast<size_t>(row)];
    const size_t c = static_cast<size_t>(col - 1);
    // Rows may be shorter than maxCols_; the cells they lack show as empty.
    return c < cells.size() ? QString::fromStdString(cells[c]) : QString();
  }
  if (role == Qt::BackgroundRole && col > 0) {
    // Tested before the match set, because the current position is normally a match too and would
    // get the paler tint.
    if (hasCur_ && curRef_.row == row && curRef_.col == col - 1) return currentTint();
    if (matchSet_.contains(key(row, col - 1))) return matchTint();
  }
  return {};
}

QVariant SheetModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, o, role);
  }
  if (section == 0) return QStringLiteral("#");
  return QString::fromStdString(preview::columnLetters(section - 1));
}

}  // namespace app
