#include "app/window/result_model.h"

#include <QFileInfo>

#include "app/shell/result_csv.h"
#include "app/shell/search_texts.h"
#include "store/store.h"

namespace app {

void ResultModel::setHits(std::vector<store::Hit> hits) {
  beginResetModel();
  hits_ = std::move(hits);
  endResetModel();
}

const store::Hit* ResultModel::hit(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= hits_.size()) return nullptr;
  return &hits_[static_cast<size_t>(row)];
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QString ResultModel::cellText(int row, int col) const {
  const store::Hit* h = hit(row);
  if (!h) return {};
  switch (col) {
    case 0: {
      // Names kept in GBK bytes are shown decoded, not as replacement marks.
      QString name = QString::fromStdString(readablePath(h->Name));
      if (h->Semantic) name += QStringLiteral("（语义）");
      return name;
    }
    case 1: return QString::fromStdString(store::FormatTime(h->Mtime));
    case 2: return QString::fromStdString(readablePath(parentFolder(h->Path)));
    case 3: return QString::fromStdString(typeCell(h->Ext));
    default: return {};
  }
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !hit(index.row())) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    // Cut-off cells show whole in the tooltip: the full path over the name.
    if (role == Qt::ToolTipRole && index.column() == 0) {
      return QString::fromStdString(hit(index.row())->Path);
    }
    if (role == Qt::ToolTipRole && index.column() != 2) return {};
    return cellText(index.row(), index.column());
  }
  if (role == Qt::DecorationRole && index.column() == 0) {
    // The desktop's icon for the file's type, asked for only as rows are shown.
    return icons_.icon(QFileInfo(QString::fromStdString(hit(index.row())->Path)));
  }
  return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation o, int role) const {
  // A first click on 修改日期 shows the newest files first; on the others, A to Z.
  if (o == Qt::Horizontal && role == Qt::InitialSortOrderRole) {
    return static_cast<int>(section == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  if (o != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, o, role);
  }
  static const char* const kHeads[] = {"名称", "修改日期", "目录", "类型"};
  if (section < 0 || section > 3) return {};
  return QString::fromUtf8(kHeads[section]);
}

}  // namespace app
