/*
 * Edits two lists, excluded folders and name patterns, that share one list widget. The add and
 * delete methods change the vectors and then rebuild the widget through showList, so a row number
 * always translates into a vector index: folders come first, patterns after them. OK and Cancel
 * only set the dialog's result, and the edited vectors are read through dirs() and patterns().
 */
#include "app/tray/exclude_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window/app_icon.h"
#include "app/window/widgets.h"
#include "app/window/window_font.h"

namespace app {

namespace {
// Put before a pattern on display only. The stored pattern never carries it, which works because
// deletion goes by row number and not by the row's text.
const QString kPatternPrefix = QStringLiteral("名称模式：");
}

ExcludeDialog::ExcludeDialog(std::vector<std::string> workingCopy,
                             std::vector<std::string> patterns, ChooseFolder chooseFolder,
                             QWidget* parent)
    : QDialog(parent),
      dirs_(std::move(workingCopy)),
      patterns_(std::move(patterns)),
      chooseFolder_(std::move(chooseFolder)) {
  setObjectName(QStringLiteral("excludeDialog"));
  setWindowTitle(QStringLiteral("排除文件夹（这里面的文件不会被索引）"));
  if (QIcon icon = appIconCached(); !icon.isNull()) setWindowIcon(icon);
  setFont(windowFont());
  setMinimumWidth(560);
  setModal(true);

  auto* col = new QVBoxLayout(this);  // the toolkit's default margins and spacing
  // Created without a parent; adding it to the layout hands it to the dialog, which then owns and
  // deletes it.
  list_ = named(new QListWidget, "excludeList");
  list_->setMinimumSize(500, 140);
  col->addWidget(list_);

  // Patterns: by name, or by path when they hold a separator.
  auto* patternRow = rowLayout();
  patternEdit_ = named(new QLineEdit, "patternEdit");
  patternEdit_->setPlaceholderText(QStringLiteral("名称模式，如 *.tmp、~*、备份*、*/build/*"));
  patternEdit_->setToolTip(
      QStringLiteral("* 代表任意多个字符，? 代表一个字符，不分大小写；\n"
                     "含 / 的模式按完整路径匹配。匹配的文件夹整个跳过，已索引的会在下次索引时移除。"));
  auto* addPattern = named(new QPushButton(QStringLiteral("添加模式")), "addPatternButton");
  patternRow->addWidget(patternEdit_, 1);
  patternRow->addWidget(addPattern);
  col->addLayout(patternRow);
  connect(addPattern, &QPushButton::clicked, this, &ExcludeDialog::addPattern);
  patternEdit_->installEventFilter(this);  // Enter adds the pattern, not 确定

  auto* row = rowLayout();
  auto* add = named(new QPushButton(QStringLiteral("添加文件夹…")), "addExcludeButton");
  auto* del = named(new QPushButton(QStringLiteral("删除所选")), "deleteExcludeButton");
  auto* ok = named(new QPushButton(QStringLiteral("确定")), "excludeOkButton");
  auto* cancel = named(new QPushButton(QStringLiteral("取消")), "excludeCancelButton");
  row->addWidget(add);
  row->addWidget(del);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  col->addLayout(row);
  // Enter presses this button when no other button has the focus, which is why the pattern box
  // needs its own handling of the key in eventFilter.
  ok->setDefault(true);

  connect(add, &QPushButton::clicked, this, &ExcludeDialog::addFolder);
  connect(del, &QPushButton::clicked, this, &ExcludeDialog::deleteSelected);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Neither ending touches the vectors: after Cancel, dirs() and patterns() still return the
  // edits, so a caller has to look at the dialog's result before using them.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  showList();
}

// The order of the two loops is what deleteSelected counts on, so change both together. Clearing
// the widget also drops the selection, so a second delete needs a new choice.
void ExcludeDialog::showList() {
  list_->clear();
  for (const auto& d : dirs_) list_->addItem(QString::fromStdString(d));
  for (const auto& p : patterns_) list_->addItem(kPatternPrefix + QString::fromStdString(p));
}

bool ExcludeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == patternEdit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return is the main key, Enter the one on the keypad. Returning true ends the event here even
    // when addPattern adds nothing, so a blank or repeated pattern does not close the dialog.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      addPattern();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ExcludeDialog::addPattern() {
  const QString typed = patternEdit_->text().trimmed();
  if (typed.isEmpty()) return;
  for (const auto& p : patterns_) {
    // A repeat leaves the typed text in the box, while a pattern that is added clears it.
    if (QString::fromStdString(p).compare(typed, Qt::CaseInsensitive) == 0) return;
  }
  patterns_.push_back(typed.toStdString());
  patternEdit_->clear();
  showList();
}

void ExcludeDialog::addFolder() {
  // A missing chooser and a cancelled one both give an empty string and end the same way. The
  // separators are made native before the comparison below, which ignores letter case but not the
  // kind of slash.
  const QString chosen = QDir::toNativeSeparators(
      chooseFolder_ ? chooseFolder_(this, QStringLiteral("选择要排除的文件夹")) : QString());
  if (chosen.isEmpty()) return;
  for (const auto& d : dirs_) {
    if (QString::fromStdString(d).compare(chosen, Qt::CaseInsensitive) == 0) return;
  }
  dirs_.push_back(chosen.toStdString());
  showList();
}

void ExcludeDialog::deleteSelected() {
  const int row = list_->currentRow();
  const auto selected = list_->selectedItems();
  // A list can keep a current row with nothing selected, so both are checked; the row then decides
  // what goes.
  if (row < 0 || selected.isEmpty()) return;
  const auto at = static_cast<size_t>(row);
  // With 3 folders and 2 patterns, row 1 erases dirs_[1], and row 4 gives 4 - 3 = 1 and erases
  // patterns_[1].
  if (at < dirs_.size()) {
    dirs_.erase(dirs_.begin() + row);
  } else if (at - dirs_.size() < patterns_.size()) {
    patterns_.erase(patterns_.begin() + static_cast<std::ptrdiff_t>(at - dirs_.size()));
  } else {
    return;
  }
  showList();
}

}  // namespace app
