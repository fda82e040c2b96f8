// The search bar: the query box with its history, the start button and the
// search mode; its second row holds the folder and type panes it is given
// and the refresh button, its third the date and size pane.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "store/records.h"

class QComboBox;
class QPushButton;
class QStringListModel;

namespace app {

class SearchBar : public QWidget {
  Q_OBJECT

 public:
  // scope, types and ranges are laid out in the second row, in that order.
  SearchBar(QWidget* scope, QWidget* types, QWidget* ranges, QWidget* parent = nullptr);

  // The query as typed, trimmed.
  QString queryText() const;
  // The mode of the chosen modeCombo row.
  store::SearchMode mode() const;
  // Shows the history list and puts current in the box.
  void showHistory(const QStringList& items, const QString& current);
  void setHistory(const QStringList& items);
  // Back to the first search mode.
  void resetChoices();
  // Whether the query's or the mode's drop-down list is showing.
  bool anyListOpen() const;
  bool searchHasFocus() const;
  // Puts the keyboard focus in the query box (now, or when the window is
  // next activated), with its text selected when selectAll is set.
  void focusQuery(bool selectAll = false);
  // Runs fn and puts back the query box's selection and cursor, which a
  // change elsewhere in the window must not disturb while the user types.
  void keepingSelection(const std::function<void()>& fn);

 signals:
  void searchRequested();
  void refreshRequested();

 private:
  QComboBox* queryCombo_;
  QPushButton* searchButton_;
  QComboBox* modeCombo_;
  QPushButton* refreshButton_;
  QStringListModel* historyModel_;
};

}  // namespace app
