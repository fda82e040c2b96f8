// resultModel: the hits of the last successful search in the result table.
#pragma once

#include <QAbstractTableModel>
#include <QFileIconProvider>
#include <vector>

#include "store/records.h"

namespace app {

class ResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the hit list as a whole and announces a reset.
  void setHits(std::vector<store::Hit> hits);
  const std::vector<store::Hit>& hits() const { return hits_; }
  // The hit of a row, null outside the list.
  const store::Hit* hit(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

  // The cell text of a row and column; empty outside the table.
  QString cellText(int row, int col) const;

 private:
  std::vector<store::Hit> hits_;
  QFileIconProvider icons_;
};

}  // namespace app
