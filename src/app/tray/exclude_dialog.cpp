#include "app/tray/exclude_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window/app_icon.h"
#include "app/window/widgets.h"
#include "app/window/window_font.h"

namespace app {

ExcludeDialog::ExcludeDialog(std::vector<std::string> workingCopy, ChooseFolder chooseFolder,
                             QWidget* parent)
    : QDialog(parent), dirs_(std::move(workingCopy)), chooseFolder_(std::move(chooseFolder)) {
  setObjectName(QStringLiteral("excludeDialog"));
  setWindowTitle(QStringLiteral("排除文件夹（这里面的文件不会被索引）"));
  if (QIcon icon = appIconCached(); !icon.isNull()) setWindowIcon(icon);
  setFont(windowFont());
  setMinimumWidth(560);
  setModal(true);

  auto* col = new QVBoxLayout(this);  // the toolkit's default margins and spacing
  list_ = named(new QListWidget, "excludeList");
  list_->setMinimumSize(500, 140);
  col->addWidget(list_);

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
  ok->setDefault(true);

  connect(add, &QPushButton::clicked, this, &ExcludeDialog::addFolder);
  connect(del, &QPushButton::clicked, this, &ExcludeDialog::deleteSelected);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  showList();
}

void ExcludeDialog::showList() {
  list_->clear();
  for (const auto& d : dirs_) list_->addItem(QString::fromStdString(d));
}

void ExcludeDialog::addFolder() {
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
  if (row < 0 || selected.isEmpty() || static_cast<size_t>(row) >= dirs_.size()) return;
  dirs_.erase(dirs_.begin() + row);
  showList();
}

}  // namespace app
