/*
 * Previews the chosen search hit as text or as a spreadsheet grid and steps through the matches in
 * it. Each row choice takes a new number from previewSeq_; background threads read the file or the
 * index and post their results back, where a result with an outdated number is dropped. Text ends
 * up in setShownText, which finds and marks matches; sheets go through showGridPreview to
 * applySheet. gridMode_ tells which of the two views and match lists is in use. The query and mode
 * are kept from the row choice, so later steps use the same search.
 */
#include "app/preview/preview_pane.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>

#include "app/preview/sheet_model.h"
#include "app/runs/post.h"
#include "app/window/widgets.h"
#include "extract/ocr.h"
#include "extract/pdf_text.h"
#include "platform/files.h"

namespace app {

using preview::GridRef;

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("previewPane"));
  auto* col = columnLayout(this);
  previewLabel_ =
      named(plainLabel(QStringLiteral("（在左侧点选一个文件，这里预览全文）")), "previewLabel");
  previewEdit_ = named(new QPlainTextEdit, "previewEdit");
  previewEdit_->setReadOnly(true);
  // A chapter or a paragraph can be one line of thousands of characters.
  previewEdit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A bar that came and went would change the width of the viewport and wrap the text anew.
  previewEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The current match stays marked while the focus is in the search box.
  QPalette palette = previewEdit_->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  previewEdit_->setPalette(palette);

  gridPane_ = named(new QWidget, "gridPane");
  auto* gridCol = columnLayout(gridPane_);
  sheetRow_ = named(new QWidget, "sheetRow");
  auto* sheetLayout = rowLayout(sheetRow_);
  sheetCombo_ = named(new QComboBox, "sheetCombo");
  sheetCombo_->setMinimumWidth(220);
  sheetLayout->addWidget(plainLabel(QStringLiteral("工作表:")));
  sheetLayout->addWidget(sheetCombo_);
  sheetLayout->addStretch(1);
  gridTable_ = named(new QTableView, "gridTable");
  gridTable_->setAlternatingRowColors(true);
  gridTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridTable_->verticalHeader()->hide();
  sheetModel_ = new SheetModel(this);
  gridTable_->setModel(sheetModel_);
  gridCol->addWidget(sheetRow_);
  gridCol->addWidget(gridTable_);
  gridPane_->hide();

  auto* matchRow = named(new QWidget, "matchRow");
  auto* matchLayout = rowLayout(matchRow);
  prevMatchButton_ = named(new QPushButton(QStringLiteral("上一个匹配")), "prevMatchButton");
  nextMatchButton_ = named(new QPushButton(QStringLiteral("下一个匹配")), "nextMatchButton");
  matchLabel_ = named(plainLabel(), "matchLabel");
  matchLayout->addWidget(prevMatchButton_);
  matchLayout->addWidget(nextMatchButton_);
  matchLayout->addWidget(matchLabel_);
  matchLayout->addStretch(1);

  col->addWidget(previewLabel_);
  // Text and grid have the same stretch and one of them is hidden at a time, so the visible one
  // takes the free height.
  col->addWidget(previewEdit_, 1);
  col->addWidget(gridPane_, 1);
  col->addWidget(matchRow);

  connect(prevMatchButton_, &QPushButton::clicked, this, [this] { jumpMatch(-1); });
  connect(nextMatchButton_, &QPushButton::clicked, this, [this] { jumpMatch(1); });
  // This signal also fires when code changes the combo, which is why showGridPreview blocks it
  // while filling the list.
  connect(sheetCombo_, &QComboBox::currentIndexChanged, this, &PreviewPane::onSheetChanged);
}

PreviewPane::~PreviewPane() {
  loads_.clear();  // joins: no task outlives the pane it posts to
}

// Tells whether a background function is still running, not whether the results it posted have
// been handled yet.
bool PreviewPane::loading() const {
  for (const auto& l : loads_) {
    if (!l.done->load()) return true;
  }
  return false;
}

// Starts one thread per load. A running load is not cancelled by a newer one, so several may
// overlap, and the number check in what they post decides which result counts.
void PreviewPane::inBackground(std::function<void(const Post&)> work) {
  // Erasing a Load joins its thread. Only those that have set done go, so the window does not wait
  // for a slow read here.
  std::erase_if(loads_, [](const Load& l) { return l.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  loads_.push_back({std::jthread([work = std::move(work), pane = this, done] {
                      // The flag is set last, after the work has returned. Thread and list entry
                      // share it, so it outlives whichever ends first.
                      work([pane](Then then) { postTo(pane, std::move(then)); });
                      done->store(true);
                    }),
                    done});
}

void PreviewPane::leaveGrid() {
  gridMode_ = false;
  sheets_.clear();
  // applySheet gave the model a pointer into sheets_, which has just been emptied, so it is
  // replaced before the view asks for cells again.
  sheetModel_->setRows(nullptr, 0);
  sheetModel_->reset();
  gridPane_->hide();
  previewEdit_->show();
}

void PreviewPane::clear() {
  ++previewSeq_;  // a load still in flight must not bring back what was cleared
  leaveGrid();
  previewEdit_->clear();
  // Both lists go together: jumpMatch counts matches_, while highlightMatch takes its positions
  // from viewSpans_.
  matches_.clear();
  viewSpans_.clear();
  matchCur_ = 0;
  setLabelTextRaw(matchLabel_, QString());
  setLabelTextRaw(previewLabel_, QStringLiteral("（在左侧点选一个文件，这里预览全文）"));
}

void PreviewPane::showNoResults() {
  // Has to come first, since clear() writes its own prompt into the label.
  clear();
  setLabelTextRaw(previewLabel_, QStringLiteral("（没有找到匹配的文件）"));
}

// A null hit leaves the pane as it is. Text kinds are shown at once; for grid kinds the old
// content stays under a loading label until the sheets are read.
void PreviewPane::onSelectRow(const store::Hit* hit, const QString& query, store::SearchMode mode) {
  if (!hit) return;
  // Raised before the kinds part ways, so a new row outdates loads of either kind.
  const uint64_t seq = ++previewSeq_;
  query_ = query.trimmed();
  mode_ = mode;
  if (!preview::gridKind(hit->Path)) {
    showTextPreview(*hit);
    return;
  }
  setLabelTextRaw(previewLabel_, QString::fromStdString(preview::shortName(hit->Name)) +
                                     QStringLiteral(" · 正在载入表格…"));
  // The hit is copied because the caller's pointer need not stay valid while the thread runs.
  inBackground([h = *hit, seq](const Post& post) {
    auto sheets = extract::Sheets(h.Path);
    post([h, seq, sheets = std::move(sheets)](PreviewPane& p) mutable {
      if (seq != p.previewSeq_) return;  // a newer row came first
      // A workbook that can't be read, or has no sheets, falls back to the text preview under the
      // same number.
      if (sheets && !sheets->empty()) {
        p.showGridPreview(std::move(*sheets), h);
      } else {
        p.showTextPreview(h);
      }
    });
  });
}

// Shows text in up to three steps: what the hit carries at once, then the text from the index,
// then for a PDF the laid-out text. It takes no number of its own, so it can also serve as the
// fallback of a grid load.
void PreviewPane::showTextPreview(const store::Hit& hit) {
  leaveGrid();
  setLabelTextRaw(previewLabel_, QString::fromStdString(preview::shortName(hit.Name)));
  const std::string ext = preview::extOfPath(hit.Path);
  std::shared_ptr<store::Store> index;
  // The index is asked for only when the hit carries no text. Without one, the held text is final
  // unless the file is a PDF.
  if (hit.Content.empty() && contentSource_) index = contentSource_();
  if (!index) {
    setShownText(preview::shownText(hit.Content, ext));
    if (ext != ".pdf") return;
  } else {
    // Lists keep snippets only: the text is read from the index, off the
    // window's thread, since an index run may hold the database a while.
    setShownText({});
  }
  const bool pdf = ext == ".pdf";
  // Everything is captured by value; the shared pointer keeps the store alive until the reading is
  // done, even if the window lets go of it meanwhile.
  inBackground([index, id = hit.ID, path = hit.Path, held = hit.Content, ext, pdf,
                seq = previewSeq_](const Post& post) {
    auto current = [seq](const PreviewPane& p) { return seq == p.previewSeq_ && !p.gridMode_; };
    // A file deleted or unreadable since it was indexed: said first, with
    // what the index still holds of it below.
    const std::string unreadable = preview::unreadableNote(platform::whyUnreadable(path));
    // Text recognised on scanned pages is only in the index: the file's own
    // reading would show it without them.
    bool recognised = false;
    if (index) {
      auto holds = index->HoldsRecognisedText(id);
      // A failed lookup counts as no recognised text.
      recognised = holds && *holds;
    }
    // With neither an index nor a note there is nothing to add to the text already on show.
    if (index || !unreadable.empty()) {
      std::string text = held;
      if (index) {
        auto content = index->ContentOf(id);
        if (content) text = std::move(*content);
      }
      if (recognised) text = std::string(extract::kRecognisedNote) + "\n" + text;
      // The notes are put in front one after the other, so the unreadable note comes first, then a
      // blank line, the recognition note and the text. With no text the note stands alone.
      if (!unreadable.empty()) text = unreadable + (text.empty() ? "" : "\n\n" + text);
      post([current, shown = preview::shownText(text, ext)](PreviewPane& p) {
        if (current(p)) p.setShownText(shown);
      });
    }
    if (!pdf || !unreadable.empty() || recognised) return;
    // The layout pass can take seconds on a long PDF: the indexed text is on
    // show meanwhile and is replaced unless another row was chosen.
    auto laid = extract::PDFTextSpaced(path);
    // When the layout pass gives nothing, the text already on show stays.
    if (!laid || laid->empty()) return;
    post([current, shown = preview::shownText(*laid, ".pdf")](PreviewPane& p) {
      if (current(p)) p.showRelaidText(shown);
    });
  });
}

// Matches are searched in the code points of shown, but the cursor counts UTF-16 units of the
// view. In "a", CR, LF, "b" the b moves from index 3 to 2, since the CR is dropped; a character
// above U+FFFF takes two units and moves what follows up by one.
void PreviewPane::setShownText(const std::u32string& shown, bool keepMatch) {
  // Read before the reset below, so that keepMatch can return to it.
  const int before = matchCur_;
  // The view holds single LF line breaks; spans are mapped to its units.
  QString view;
  view.reserve(static_cast<qsizetype>(shown.size()));
  for (size_t i = 0; i < shown.size(); ++i) {
    const char32_t c = shown[i];
    if (c == U'\r' && i + 1 < shown.size() && shown[i + 1] == U'\n') continue;
    if (c > 0xFFFF) {
      const QChar pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
      view.append(pair, 2);
    } else {
      view.append(QChar(static_cast<char16_t>(c)));
    }
  }
  previewEdit_->setPlainText(view);
  matches_.clear();
  viewSpans_.clear();
  matchCur_ = 0;
  setLabelTextRaw(matchLabel_, QString());
  matches_ = preview::findMatches(shown, query_.toStdString(), mode_);
  viewSpans_ = preview::toViewUnits(shown, matches_);
  if (matches_.empty()) return;
  // The kept index is capped at the last match: 7 becomes 4 when the new text has five matches.
  highlightMatch(keepMatch ? std::min(before, static_cast<int>(matches_.size()) - 1) : 0);
}

// Marks match i by selecting its span in the editor. An index outside the list is ignored and
// leaves the current match alone.
void PreviewPane::highlightMatch(int i, bool takeFocus) {
  if (i < 0 || static_cast<size_t>(i) >= viewSpans_.size()) return;
  matchCur_ = i;
  const auto& span = viewSpans_[static_cast<size_t>(i)];
  if (takeFocus) previewEdit_->setFocus();
  QTextCursor cur(previewEdit_->document());
  cur.setPosition(span.start);
  cur.setPosition(span.end, QTextCursor::KeepAnchor);
  previewEdit_->setTextCursor(cur);
  previewEdit_->ensureCursorVisible();
  setLabelTextRaw(matchLabel_,
                  QStringLiteral("第 %1/%2 处匹配").arg(i + 1).arg(viewSpans_.size()));
}

void PreviewPane::jumpMatch(int delta) {
  if (gridMode_) {
    const int n = static_cast<int>(gridMatches_.size());
    if (n == 0) return;
    // No match current yet (the user switched sheets): the first or the last.
    gridCur_ = gridCur_ < 0 ? (delta > 0 ? 0 : n - 1) : ((n + delta + gridCur_) % n + n) % n;
    applyGridMatch();
    return;
  }
  const int n = static_cast<int>(matches_.size());
  if (n == 0) return;
  // Wraps at both ends: with five matches, a step of -1 from 0 gives (5 - 1 + 0) % 5 = 4, and +1
  // from 4 gives 0. The second modulo covers steps larger than the list. The grid branch above
  // uses the same sum.
  highlightMatch(((n + delta + matchCur_) % n + n) % n, true);
}

void PreviewPane::showGridPreview(std::vector<extract::Sheet> sheets, const store::Hit& hit) {
  gridMode_ = true;
  sheets_ = std::move(sheets);
  sheetIndex_ = 0;
  previewEdit_->hide();
  previewEdit_->clear();
  matches_.clear();
  viewSpans_.clear();
  gridPane_->show();
  setLabelTextRaw(previewLabel_, QString::fromStdString(preview::shortName(hit.Name)));
  {
    // gridMode_ is already true, so without the blocker the first item added would reach
    // onSheetChanged and apply a sheet before one is chosen.
    const QSignalBlocker quiet(sheetCombo_);
    sheetCombo_->clear();
    for (const auto& s : sheets_) sheetCombo_->addItem(QString::fromStdString(s.Name));
  }
  // The first sheet that holds the term, not always the first sheet.
  int first = 0;
  // Stops at the first sheet with a match; if none has one, first stays 0.
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (!preview::findGridMatches(sheets_[i].Rows, query_.toStdString(), mode_).empty()) {
      first = static_cast<int>(i);
      break;
    }
  }
  {
    const QSignalBlocker quiet(sheetCombo_);
    sheetCombo_->setCurrentIndex(first);
  }
  sheetRow_->setVisible(sheets_.size() >= 2);
  // Called directly because the index change above was silenced.
  applySheet(first);
}

void PreviewPane::onSheetChanged(int index) {
  // A sheet picked by the user opens at its top with just the match count. An empty combo reports
  // -1, which is ignored.
  if (gridMode_ && index >= 0) applySheet(index, false);
}

// The order matters: the model gets the rows and the matches first, then the reset makes the view
// read both, and the widths are set last because a reset drops them.
void PreviewPane::applySheet(int i, bool atMatch) {
  if (i < 0 || static_cast<size_t>(i) >= sheets_.size()) return;
  sheetIndex_ = i;
  const auto& rows = sheets_[static_cast<size_t>(i)].Rows;
  sheetModel_->setRows(&rows, preview::gridCols(rows));
  computeGridMatches();
  sheetModel_->reset();
  rebuildGridColumns();
  if (!gridMatches_.empty() && atMatch) {
    gridCur_ = 0;
    applyGridMatch();
    return;
  }
  // -1 means that no match is current, so the next jump starts at the first or last one. It
  // replaces the 0 set by computeGridMatches.
  gridCur_ = -1;
  setLabelTextRaw(matchLabel_, gridMatches_.empty() ? QString()
                                                    : QStringLiteral("本表 %1 处匹配").arg(gridMatches_.size()));
  gridTable_->scrollToTop();
  gridTable_->horizontalScrollBar()->setValue(0);
}

void PreviewPane::rebuildGridColumns() {
  // The model gives the columns ("#" and the letters); only widths are set here.
  gridTable_->setColumnWidth(0, 46);
  if (sheetIndex_ < 0 || static_cast<size_t>(sheetIndex_) >= sheets_.size()) return;
  const auto& rows = sheets_[static_cast<size_t>(sheetIndex_)].Rows;
  for (int c = 0; c < sheetModel_->maxCols(); ++c) {
    // Shifted by one because view column 0 holds the row numbers.
    gridTable_->setColumnWidth(c + 1, preview::gridColWidth(rows, c));
  }
}

void PreviewPane::computeGridMatches() {
  gridMatches_.clear();
  gridCur_ = 0;
  if (sheetIndex_ >= 0 && static_cast<size_t>(sheetIndex_) < sheets_.size()) {
    gridMatches_ = preview::findGridMatches(sheets_[static_cast<size_t>(sheetIndex_)].Rows,
                                            query_.toStdString(), mode_);
  }
  // Passed on even when empty, so that the model does not keep the matches of the previous sheet.
  sheetModel_->setMatches(gridMatches_);
}

// Expects gridCur_ to be a valid index when there are matches; applySheet sets it to 0 and
// jumpMatch wraps it before calling.
void PreviewPane::applyGridMatch() {
  if (gridMatches_.empty()) return;
  const GridRef ref = gridMatches_[static_cast<size_t>(gridCur_)];
  sheetModel_->setCurrent(ref);
  // Repaint the tints without a reset, which would drop the column widths.
  emit sheetModel_->dataChanged(
      sheetModel_->index(0, 0),
      sheetModel_->index(sheetModel_->rowCount() - 1, sheetModel_->columnCount() - 1),
      {Qt::BackgroundRole});
  const QModelIndex at = sheetModel_->index(ref.row, ref.col + 1);
  // NoUpdate moves the current cell without changing the selection, so the selection colour does
  // not cover the match tint.
  gridTable_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  gridTable_->scrollTo(at);
  // Keep the row numbers and the start of the cell in view when the cell
  // fits beside them; scrolling only as far as the cell's end hides both.
  const int cellEnd = gridTable_->columnViewportPosition(at.column()) + gridTable_->horizontalScrollBar()->value() +
                      gridTable_->columnWidth(at.column());
  if (cellEnd <= gridTable_->viewport()->width()) {
    gridTable_->horizontalScrollBar()->setValue(0);
  } else {
    gridTable_->horizontalScrollBar()->setValue(gridTable_->columnViewportPosition(at.column()) +
                                                gridTable_->horizontalScrollBar()->value() -
                                                gridTable_->columnWidth(0));
  }
  // Match and row are counted from 0 inside and from 1 in the label: a match in row 6 reads as row
  // 7.
  setLabelTextRaw(matchLabel_, QStringLiteral("第 %1/%2 处匹配 · 第 %3 行 %4 列")
                                   .arg(gridCur_ + 1)
                                   .arg(gridMatches_.size())
                                   .arg(ref.row + 1)
                                   .arg(QString::fromStdString(preview::columnLetters(ref.col))));
}

}  // namespace app
