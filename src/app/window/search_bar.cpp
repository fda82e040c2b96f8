#include "app/window/search_bar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStringListModel>

#include "app/shell/search_texts.h"
#include "app/window/widgets.h"

namespace app {

SearchBar::SearchBar(QWidget* scope, QWidget* types, QWidget* ranges, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("searchBar"));
  auto* bar = columnLayout(this);

  historyModel_ = new QStringListModel(this);
  auto* row1 = rowLayout();
  queryCombo_ = named(new QComboBox, "queryCombo");
  queryCombo_->setEditable(true);
  queryCombo_->setInsertPolicy(QComboBox::NoInsert);
  // No inline completion from the history: Enter searches what was typed.
  queryCombo_->setCompleter(nullptr);
  queryCombo_->setModel(historyModel_);
  searchButton_ = named(new QPushButton(QStringLiteral("开始")), "searchButton");
  searchButton_->setMinimumWidth(84);
  modeCombo_ = named(new QComboBox, "modeCombo");
  modeCombo_->addItems({QStringLiteral("普通搜索"), QStringLiteral("精准搜索"),
                        QStringLiteral("正则搜索"), QStringLiteral("高级搜索"),
                        QStringLiteral("语义搜索")});
  modeCombo_->setMinimumWidth(120);
  row1->addWidget(queryCombo_, 1);
  row1->addWidget(searchButton_);
  row1->addWidget(plainLabel(QStringLiteral("搜索模式:")));
  row1->addWidget(modeCombo_);
  bar->addLayout(row1);

  auto* row2 = rowLayout();
  refreshButton_ = named(new QPushButton(QStringLiteral("立即刷新")), "refreshButton");
  refreshButton_->setMinimumWidth(110);
  row2->addWidget(scope);
  row2->addSpacing(12);
  row2->addWidget(types);
  row2->addStretch(1);
  row2->addWidget(refreshButton_);
  bar->addLayout(row2);

  // The second row has no room left at the window's smallest width: the
  // date and size choices go in a line of their own below it.
  auto* row3 = rowLayout();
  row3->addWidget(ranges);
  row3->addStretch(1);
  bar->addLayout(row3);

  connect(queryCombo_->lineEdit(), &QLineEdit::returnPressed, this, &SearchBar::searchRequested);
  connect(searchButton_, &QPushButton::clicked, this, &SearchBar::searchRequested);
  connect(refreshButton_, &QPushButton::clicked, this, &SearchBar::refreshRequested);
  // The browser's and the editor's keys for "go to the box".
  for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::CTRL | Qt::Key_F)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { focusQuery(true); });
  }
  setFocusProxy(queryCombo_);
}

QString SearchBar::queryText() const { return queryCombo_->currentText().trimmed(); }

store::SearchMode SearchBar::mode() const { return modeForRow(modeCombo_->currentIndex()); }

void SearchBar::setHistory(const QStringList& items) {
  // An editable box shows its first row as its text; the history belongs in
  // the list, and the box keeps what it held (empty at start).
  const QString text = queryCombo_->currentText();
  historyModel_->setStringList(items);
  queryCombo_->setCurrentIndex(-1);
  queryCombo_->setEditText(text);
}

void SearchBar::showHistory(const QStringList& items, const QString& current) {
  setHistory(items);
  queryCombo_->setEditText(current);
}

void SearchBar::resetChoices() { modeCombo_->setCurrentIndex(0); }

bool SearchBar::anyListOpen() const { return listOpen(modeCombo_) || listOpen(queryCombo_); }

void SearchBar::focusQuery(bool selectAll) {
  queryCombo_->setFocus(Qt::OtherFocusReason);
  if (selectAll) queryCombo_->lineEdit()->selectAll();
}

bool SearchBar::searchHasFocus() const {
  const QWidget* f = QApplication::focusWidget();
  return f && (f == queryCombo_ || f == queryCombo_->lineEdit());
}

void SearchBar::keepingSelection(const std::function<void()>& fn) {
  QLineEdit* edit = queryCombo_->lineEdit();
  if (!searchHasFocus() || !edit) {
    fn();
    return;
  }
  const QString text = edit->text();
  const int selStart = edit->selectionStart();
  const int selLength = edit->selectionLength();
  const int cursor = edit->cursorPosition();
  fn();
  if (edit->text() != text) return;
  if (selStart < 0) {
    edit->setCursorPosition(cursor);
  } else if (cursor == selStart) {  // selected backwards: keep the cursor at the start
    edit->setSelection(selStart + selLength, -selLength);
  } else {
    edit->setSelection(selStart, selLength);
  }
}

}  // namespace app
