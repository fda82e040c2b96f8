// The preview beside the result list: a text view, a grid view for
// workbooks with its sheet chooser, and the match stepping row.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace app {

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent = nullptr);

  // Back to an empty text view.
  void clear();
  // What a search without hits shows.
  void showNoResults();

 private:
  QLabel* previewLabel_;
  QPlainTextEdit* previewEdit_;
  QWidget* gridPane_;
  QComboBox* sheetCombo_;
  QTableView* gridTable_;
  QPushButton* prevMatchButton_;
  QPushButton* nextMatchButton_;
  QLabel* matchLabel_;
};

}  // namespace app
