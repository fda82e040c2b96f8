// The result list as shown: the hits in the order the search returned them
// (relevance), or sorted by one column after a click on its header.
#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

namespace app {

class ResultModel;

class ResultSortModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultSortModel(ResultModel* source, QObject* parent = nullptr);

 protected:
  // 名称 and 目录 as a Chinese reader orders them (pinyin, numbers by value),
  // 修改日期 by the time itself, 类型 by the extension. Equal keys keep the
  // search's order, the sort being stable.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  ResultModel* source_;
  QCollator collator_;
};

}  // namespace app
