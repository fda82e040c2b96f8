// The file-type choice: typeCombo shows the chosen type groups as one item;
// a click or F4 asks for the type dialog instead of opening a drop-down list.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QStringListModel;

namespace app {

class TypeFilter : public QWidget {
  Q_OBJECT

 public:
  explicit TypeFilter(QWidget* parent = nullptr);

 signals:
  void dialogRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* typeIcon_;
  QComboBox* typeCombo_;
  QStringListModel* summaryModel_;  // typeCombo's one item
};

}  // namespace app
