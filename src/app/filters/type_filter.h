// The file-type choice: typeCombo shows the chosen type groups as one item;
// a click or F4 opens the type dialog instead of a drop-down list.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/shell/type_groups.h"

class QComboBox;
class QLabel;
class QStringListModel;

namespace app {

class Preferences;

class TypeFilter : public QWidget {
  Q_OBJECT

 public:
  // The choice starts as the settings' TypeNames left it.
  explicit TypeFilter(Preferences& prefs, QWidget* parent = nullptr);

  const TypeSelection& typeSelection() const { return selection_; }
  // The extensions a search keeps; empty keeps every type.
  std::vector<std::string> exts() const { return typeExtsFor(selection_); }

  // Shows the summary and the icon of the choice.
  void refreshTypeBtn();
  // Back to all types (the settings were emptied by the index reset).
  void reset();
  // Disables typeCombo while the dialog is open and for 80 ms after, so the
  // click that closed the dialog does not open it again.
  void openTypeDialogGuarded();
  // Runs the dialog; OK saves and shows the new choice.
  void openTypeDialog();

 signals:
  // The user pressed typeCombo or F4 in it.
  void dialogRequested();
  // OK in the dialog changed nothing or something; the choice is saved.
  void selectionChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void persistTypes();

  Preferences& prefs_;
  TypeSelection selection_;
  bool dialogOpen_ = false;
  QLabel* typeIcon_;
  QComboBox* typeCombo_;
  QStringListModel* summaryModel_;  // typeCombo's one item
};

}  // namespace app
