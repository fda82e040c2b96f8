// What can be done with the hits: open the current one with its usual
// program, show it in the file manager, save the whole list as CSV.
#pragma once

#include <QObject>
#include <vector>

class QWidget;

namespace store {
struct Hit;
}

namespace app {

struct AppContext;
class Preferences;

class ResultActions : public QObject {
  Q_OBJECT

 public:
  // owner: the window that owns the dialogs and boxes.
  // prefs: where the save dialog opens and is remembered.
  ResultActions(AppContext& ctx, Preferences& prefs, QWidget* owner, QObject* parent = nullptr);

  // Nothing without a hit; a failure to start the program is not reported.
  void openSelectedFile(const store::Hit* hit);
  void revealSelected(const store::Hit* hit);
  // Asks for a file name and writes the list there.
  void exportResults(const std::vector<store::Hit>& hits);

 signals:
  void status(const QString& text);

 private:
  AppContext& ctx_;
  Preferences& prefs_;
  QWidget* owner_;
};

}  // namespace app
