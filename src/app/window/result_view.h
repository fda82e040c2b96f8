// The result list: the table of hits with its context menu. The hits
// themselves live in the model it is given.
#pragma once

#include <QWidget>

class QTableView;

namespace store {
struct Hit;
}

namespace app {

class ResultModel;

class ResultView : public QWidget {
  Q_OBJECT

 public:
  explicit ResultView(ResultModel* model, QWidget* parent = nullptr);

  // Makes the first row current, which previews it.
  void selectFirst();
  // The hit of the current row; null when there is none.
  const store::Hit* currentHit() const;

 signals:
  // The current row changed; hit is null when no row is current.
  void currentHitChanged(const store::Hit* hit);
  void openRequested();
  void revealRequested();

 private:
  ResultModel* model_;
  QTableView* table_;
};

}  // namespace app
