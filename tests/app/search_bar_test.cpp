// The search bar: its requests, its mode and history, the query box's
// selection, and its widgets in order with nothing clipped.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/window/search_bar.h"
#include "app_test_util.h"
#include "window_fixture.h"

namespace {

using apptest::q;

// The texts in the drop-down list, which is separate from the text in the edit field.
QStringList comboItems(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Adds nothing to WindowTest; it gives the tests that need the whole window a suite name of their
// own.
class SearchBarWindowTest : public WindowTest {};

// The bar alone, with stand-ins for the filter panes of its second row.
class SearchBarTest : public ::testing::Test {
 protected:
  QWidget* scope = new QWidget;
  QWidget* types = new QWidget;
  QWidget* ranges = new QWidget;
  app::SearchBar bar{scope, types, ranges};
  // Looked up once the bar is built, so this must stay below bar.
  QComboBox* query = bar.findChild<QComboBox*>("queryCombo");
  QComboBox* mode = bar.findChild<QComboBox*>("modeCombo");
};

TEST_F(SearchBarTest, EnterAndTheButtonsRequestTheirWork) {
  QSignalSpy searches(&bar, &app::SearchBar::searchRequested);
  QSignalSpy refreshes(&bar, &app::SearchBar::refreshRequested);
  query->setEditText(q("  合同 编号 "));
  // Blanks at both ends are dropped, the one between the words stays.
  EXPECT_EQ(bar.queryText(), q("合同 编号"));
  QTest::keyClick(query, Qt::Key_Return);  // where the key goes: the box has the focus
  EXPECT_EQ(searches.count(), 1);
  bar.findChild<QPushButton*>("searchButton")->click();
  EXPECT_EQ(searches.count(), 2);
  EXPECT_EQ(refreshes.count(), 0);
  bar.findChild<QPushButton*>("refreshButton")->click();
  EXPECT_EQ(refreshes.count(), 1);
  EXPECT_EQ(searches.count(), 2);
}

TEST_F(SearchBarTest, ModeFollowsTheRowAndResetsToTheFirst) {
  // The index is the row in the mode box, so a new order there must be followed here.
  const store::SearchMode modes[] = {store::SearchMode::Normal, store::SearchMode::Exact,
                                     store::SearchMode::Regex, store::SearchMode::Fts,
                                     store::SearchMode::Semantic};
  ASSERT_EQ(mode->count(), 5);
  for (int row = 0; row < 5; ++row) {
    mode->setCurrentIndex(row);
    EXPECT_EQ(bar.mode(), modes[row]) << row;
  }
  // The loop ended on row 4, so going back to 0 is a real change.
  bar.resetChoices();
  EXPECT_EQ(mode->currentIndex(), 0);
  EXPECT_FALSE(bar.anyListOpen());
}

TEST_F(SearchBarTest, ShownHistoryPutsTheQueryInTheBox) {
  bar.showHistory({q("合同"), q("SKU-1")}, q("合同"));
  EXPECT_EQ(comboItems(query), (QStringList{q("合同"), q("SKU-1")}));
  EXPECT_EQ(query->currentText(), q("合同"));
}

TEST_F(SearchBarWindowTest, SearchBarWidgetsInOrderAndNothingClipped) {
  build();
  QApplication::processEvents();
  // Left to right, row by row; each one's own size fits the space it got.
  const std::vector<std::vector<const char*>> rows = {
      {"queryCombo", "searchButton", "modeCombo"},
      {"dirIcon", "dirCombo", "fieldIcon", "fieldCombo", "typeIcon", "typeCombo", "refreshButton"},
      {"dateIcon", "dateCombo", "sizeIcon", "sizeCombo"},
  };
  auto* bar = find<QWidget>("searchBar");
  // Starts at -1, as does right below, so that a first widget at 0 still passes the strict
  // comparison.
  int rowTop = -1;
  for (const auto& row : rows) {
    int right = -1;
    for (const char* name : row) {
      const QWidget* w = find<QWidget>(name);
      // The widgets may sit inside nested panes, so their places are turned into the bar's
      // coordinates before they are compared.
      const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
      EXPECT_GT(r.left(), right) << name;
      // Each widget must start lower than the first widget of the row before.
      EXPECT_GT(r.top(), rowTop) << name;
      right = r.right();
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
      // Buttons and boxes could be squeezed to their minimum and still pass the checks above, so
      // these must get their full preferred width.
      if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QComboBox*>(w)) {
        EXPECT_GE(w->width(), w->sizeHint().width()) << name;  // the whole text shows
      }
      EXPECT_LE(r.right(), bar->width()) << name;
    }
    rowTop = find<QWidget>(row.front())->mapTo(bar, QPoint(0, 0)).y();
  }
  // The bar's labels show their whole text.
  QStringList labels;
  for (auto* l : bar->findChildren<QLabel*>()) {
    // Labels with an object name, such as the icons, are not text labels and are passed over.
    if (!l->objectName().isEmpty()) continue;
    labels << l->text();
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
        << l->text().toStdString();
  }
  EXPECT_EQ(labels, (QStringList{q("搜索模式:"), q("目录"), q("名称"), q("类型"), q("修改日期"), q("大小")}));
}

TEST_F(SearchBarWindowTest, StatusChangeKeepsTheSearchBoxSelection) {
  auto* w = build();
  // Called by name through the meta-object, since the test only has the window as its base type's
  // interface needs it.
  auto setStatus = [this](const QString& text) {
    QMetaObject::invokeMethod(window, "setStatus", Q_ARG(QString, text));
  };
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QLineEdit* edit = find<QComboBox>("queryCombo")->lineEdit();
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(find<app::SearchBar>("searchBar")->searchHasFocus());
  edit->setText(q("合同 编号 2024"));
  // Counted from 0, the characters 合同 and a blank take places 0 to 2, so two characters from 3 are
  // 编号.
  edit->setSelection(3, 2);
  setStatus(q("正在索引…"));
  EXPECT_EQ(edit->selectionStart(), 3);
  EXPECT_EQ(edit->selectedText(), q("编号"));

  // Selected backwards: the cursor stays at the start.
  edit->setSelection(5, -2);
  setStatus(q("正在索引 1/2"));
  EXPECT_EQ(edit->selectedText(), q("编号"));
  EXPECT_EQ(edit->cursorPosition(), 3);

  find<QPlainTextEdit>("previewEdit")->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(find<app::SearchBar>("searchBar")->searchHasFocus());
}

TEST_F(SearchBarWindowTest, HistoryFillsTheSearchBoxListAndTheBoxStartsEmpty) {
  ctx->settings.History = {"合同", "SKU-1"};
  build();
  EXPECT_EQ(comboItems(find<QComboBox>("queryCombo")), (QStringList{q("合同"), q("SKU-1")}));
  EXPECT_EQ(find<QComboBox>("queryCombo")->currentText(), QString());
}

// Typing goes to the search box at start, after a search started from the
// button, and after Ctrl+L or Ctrl+F (which select what it holds).
TEST_F(SearchBarWindowTest, TheSearchBoxHasTheKeyboardFocus) {
  auto* w = build();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  auto* bar = find<app::SearchBar>("searchBar");
  QLineEdit* edit = find<QComboBox>("queryCombo")->lineEdit();
  EXPECT_TRUE(bar->searchHasFocus());

  // The keys go to whichever widget has the focus, so the text shows where typing really lands.
  QTest::keyClicks(QApplication::focusWidget(), "SKU-7");
  EXPECT_EQ(edit->text(), "SKU-7");
  // A real mouse press, unlike click(), can move the focus to the button, which is the case to be
  // checked.
  QTest::mouseClick(find<QPushButton>("searchButton"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(bar->searchHasFocus());

  for (Qt::Key key : {Qt::Key_L, Qt::Key_F}) {
    // The focus is moved away before each key, so that the second one cannot pass on the effect of
    // the first.
    find<QPlainTextEdit>("previewEdit")->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(bar->searchHasFocus());
    QTest::keyClick(w, key, Qt::ControlModifier);
    EXPECT_TRUE(bar->searchHasFocus()) << key;
    // With the whole text selected, the next typing replaces the old query.
    EXPECT_EQ(edit->selectedText(), "SKU-7") << key;
  }
}

}  // namespace
