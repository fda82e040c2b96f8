// The modification-date and size choices of the filter row: fixed ranges
// and a custom one each, kept in the settings like the type choice.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "store/records.h"

class QComboBox;

namespace app {

class Preferences;

class RangeFilters : public QWidget {
  Q_OBJECT

 public:
  // The choices start as the settings left them.
  explicit RangeFilters(Preferences& prefs, QWidget* parent = nullptr);

  // The chosen bounds put into o as of now: 今天 moves on at midnight.
  void applyTo(store::SearchOpts& o) const;
  // Back to any time and any size (the index reset forgot both choices).
  void reset();

 signals:
  // A choice was made and saved.
  void changed();

 private:
  void onDateActivated(int row);
  void onSizeActivated(int row);
  // Shows the saved choices, the custom ones spelled out.
  void showSaved();

  Preferences& prefs_;
  QComboBox* dateCombo_;
  QComboBox* sizeCombo_;
};

}  // namespace app
