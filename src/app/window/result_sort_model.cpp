/*
 * Orders the result rows by the hits behind them rather than by the cell texts. The proxy base
 * class calls lessThan while it sorts, and the text columns share one collator set up in the
 * constructor.
 */
#include "app/window/result_sort_model.h"

#include <QLocale>

#include "app/shell/result_csv.h"
#include "app/shell/search_texts.h"
#include "app/window/result_model.h"
#include "store/records.h"

namespace app {
namespace {

// Leaves out the （语义） mark the cell adds, so a marked name sorts beside the same name without it.
QString nameKey(const store::Hit& h) { return QString::fromStdString(readablePath(h.Name)); }

QString folderKey(const store::Hit& h) {
  return QString::fromStdString(readablePath(parentFolder(h.Path)));
}

}  // namespace

ResultSortModel::ResultSortModel(ResultModel* source, QObject* parent)
    : QSortFilterProxyModel(parent),
      source_(source),
      collator_(QLocale(QLocale::Chinese, QLocale::China)) {
  setObjectName(QStringLiteral("resultSortModel"));
  // Digits compare as whole numbers: "file2" comes before "file10".
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
  setSourceModel(source);
}

bool ResultSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Both indexes already belong to the source model, so their rows need no mapping.
  const store::Hit* a = source_->hit(left.row());
  const store::Hit* b = source_->hit(right.row());
  if (!a || !b) return false;
  switch (left.column()) {
    case 0: return collator_.compare(nameKey(*a), nameKey(*b)) < 0;
    case 1: return a->Mtime < b->Mtime;
    case 2: return collator_.compare(folderKey(*a), folderKey(*b)) < 0;
    case 3:
      return collator_.compare(QString::fromStdString(a->Ext), QString::fromStdString(b->Ext)) < 0;
    default: return false;
  }
}

}  // namespace app
