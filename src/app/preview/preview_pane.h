// The preview beside the result list: a text view with the matches of the
// query found and stepped through, or for workbooks a grid view with its
// sheet chooser and tinted matching cells. Sheet loads and the PDF layout
// pass run on tasks this pane owns; an outcome overtaken by a newer row
// (previewSeq) is dropped.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/preview/preview_text.h"
#include "common/error.h"
#include "extract/sheets.h"
#include "store/records.h"
#include "store/store.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace app {

class SheetModel;

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  // The index that hits without their whole text are read from (by id, on
  // a task of the pane); null when there is none.
  using ContentSource = std::function<std::shared_ptr<store::Store>()>;

  explicit PreviewPane(QWidget* parent = nullptr);
  ~PreviewPane() override;

  void setContentSource(ContentSource source) { contentSource_ = std::move(source); }

  // Previews hit (the current result row; null: nothing happens) with the
  // matches of query in mode.
  void onSelectRow(const store::Hit* hit, const QString& query, store::SearchMode mode);
  // Steps to the previous (-1) or next (+1) match, wrapping at either end.
  void jumpMatch(int delta);
  // Back to an empty text view; loads still in flight are dropped.
  void clear();
  // What a search without hits shows.
  void showNoResults();

  // What is on show, for tests and the status of the pane.
  uint64_t previewSeq() const { return previewSeq_; }
  bool gridMode() const { return gridMode_; }
  bool loading() const;
  const std::vector<preview::MatchSpan>& matches() const { return matches_; }
  int matchCur() const { return matchCur_; }
  // The same document's text in another layout (a PDF's laid-out text,
  // which arrives after its indexed text): the current match is kept.
  void showRelaidText(const std::u32string& shown) { setShownText(shown, true); }
  const std::vector<preview::GridRef>& gridMatches() const { return gridMatches_; }
  int gridCur() const { return gridCur_; }
  const SheetModel* sheetModel() const { return sheetModel_; }

 private:
  // Back to the text view, with no workbook behind it.
  void leaveGrid();
  void showTextPreview(const store::Hit& hit);
  // keepMatch: the same document in another layout, so the match the user
  // stepped to (or the nearest) stays current.
  void setShownText(const std::u32string& shown, bool keepMatch = false);
  // takeFocus: the user stepped; a match shown on selection leaves the
  // keyboard focus where it is (the search box, after a search).
  void highlightMatch(int i, bool takeFocus = false);
  void showGridPreview(std::vector<extract::Sheet> sheets, const store::Hit& hit);
  void onSheetChanged(int index);
  // atMatch: scroll to the first match; else to the top-left corner.
  void applySheet(int i, bool atMatch = true);
  void rebuildGridColumns();
  void computeGridMatches();
  void applyGridMatch();
  // Runs work on a task of this pane; each function it hands to post runs
  // on the window's thread afterwards, unless the pane is gone.
  using Then = std::function<void(PreviewPane&)>;
  using Post = std::function<void(Then)>;
  void inBackground(std::function<void(const Post&)> work);

  QLabel* previewLabel_;
  QPlainTextEdit* previewEdit_;
  QWidget* gridPane_;
  QWidget* sheetRow_;
  QComboBox* sheetCombo_;
  QTableView* gridTable_;
  QPushButton* prevMatchButton_;
  QPushButton* nextMatchButton_;
  QLabel* matchLabel_;
  SheetModel* sheetModel_;

  ContentSource contentSource_;
  uint64_t previewSeq_ = 0;
  QString query_;
  store::SearchMode mode_ = store::SearchMode::Normal;

  std::vector<preview::MatchSpan> matches_;
  std::vector<preview::ViewSpan> viewSpans_;
  int matchCur_ = 0;

  bool gridMode_ = false;
  std::vector<extract::Sheet> sheets_;
  int sheetIndex_ = -1;
  std::vector<preview::GridRef> gridMatches_;
  int gridCur_ = 0;

  struct Load {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Load> loads_;  // joined before the widgets go
};

}  // namespace app
