// Construction of the main window's widgets.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/result_model.h"
#include "app/window_font.h"

namespace app {
namespace {

constexpr int kGap = 6;  // between the children of every composite

// Without an owner the layout belongs to nobody until addLayout puts it into another one; with an
// owner it installs itself on that widget.
QHBoxLayout* rowLayout(QWidget* owner = nullptr) {
  auto* l = owner ? new QHBoxLayout(owner) : new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kGap);
  return l;
}

QVBoxLayout* columnLayout(QWidget* owner) {
  auto* l = new QVBoxLayout(owner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kGap);
  return l;
}

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Labels show file names and messages as they are, never as markup.
QLabel* plainLabel(const QString& text = QString()) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// With a null model the combo keeps its built-in one, which addItems can then fill, as fieldCombo
// does.
QComboBox* fixedCombo(const char* name, QAbstractItemModel* model, int minW, int minH) {
  auto* c = named(new QComboBox, name);
  if (model) c->setModel(model);
  c->setMinimumSize(minW, minH);
  return c;
}

QLabel* iconView(const char* name) {
  auto* l = named(plainLabel(), name);
  l->setMaximumSize(24, 24);
  return l;
}

}  // namespace

// The order matters: the list models must exist before buildSearchBar hands them to the combos,
// and each build function creates its widget before it is added to the main layout. ctx is held by
// reference and must outlive the window.
MainWindow::MainWindow(AppContext& ctx, const QString& firstStatus, QRect bounds)
    : ctx_(ctx) {
  setObjectName(QStringLiteral("mainWin"));
  setWindowTitle(QStringLiteral("Tarnwick"));
  setFont(windowFont());
  setMinimumSize(980, 620);
  // Closing the window deletes it, so it has to be created with new, and pointers to it are
  // dangling afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  // Opening links and choosing folders go through stored callables, so code that uses them does
  // not call the desktop services or the file dialog directly.
  openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  chooseFolder = [this](const QString& title) {
    return QFileDialog::getExistingDirectory(this, title);
  };

  historyModel = new QStringListModel(this);
  rangeModel = new QStringListModel(this);
  typeSummaryModel = new QStringListModel(this);

  auto* central = new QWidget(this);
  auto* main = new QVBoxLayout(central);  // the toolkit's default margins and spacing
  setCentralWidget(central);

  buildSearchBar();
  main->addWidget(searchBar);
  buildSplitter(central);
  // Stretch 1 gives the splitter the spare height; the search bar and the status row keep their
  // own.
  main->addWidget(splitter, 1);
  buildStatusRow(firstStatus);
  main->addWidget(statusRow);
  buildMenus();

  // The lists the entry fills before the window shows: the search history
  // and the scope list.
  historyModel->setStringList([&] {
    QStringList l;
    for (const auto& h : ctx_.settings.History) l << QString::fromStdString(h);
    return l;
  }());
  // dirCombo is already connected to onScopeChanged here, so an index change caused by filling the
  // list reaches that handler.
  refreshRangeModel();
  // fieldCombo got its rows before its handler was bound: show its icon now.
  updateScopeIcon();

  // The geometry is set before show, so the window first appears in its place. A background start
  // leaves it fully built but hidden.
  setGeometry(bounds);
  if (!ctx_.startedInBackground) show();
}

MainWindow::~MainWindow() = default;

// Builds two rows, the query above and the filters below. Signals are connected last, when the
// fixed rows are in place, so filling them triggers no handler.
void MainWindow::buildSearchBar() {
  searchBar = named(new QWidget, "searchBar");
  auto* bar = columnLayout(searchBar);

  auto* row1 = rowLayout();
  queryCombo = named(new QComboBox, "queryCombo");
  // This creates the line edit. It must come before setCompleter, which needs one, and before the
  // returnPressed connection, which would otherwise get a null pointer.
  queryCombo->setEditable(true);
  // The combo shares historyModel, so its default policy would add typed text to the history list
  // on Enter.
  queryCombo->setInsertPolicy(QComboBox::NoInsert);
  // No inline completion from the history: Enter searches what was typed.
  queryCombo->setCompleter(nullptr);
  queryCombo->setModel(historyModel);
  searchButton = named(new QPushButton(QStringLiteral("开始")), "searchButton");
  searchButton->setMinimumWidth(84);
  modeCombo = named(new QComboBox, "modeCombo");
  modeCombo->addItems({QStringLiteral("普通搜索"), QStringLiteral("精准搜索"),
                       QStringLiteral("正则搜索"), QStringLiteral("高级搜索"),
                       QStringLiteral("语义搜索")});
  modeCombo->setMinimumWidth(120);
  row1->addWidget(queryCombo, 1);
  row1->addWidget(searchButton);
  row1->addWidget(plainLabel(QStringLiteral("搜索模式:")));
  row1->addWidget(modeCombo);
  bar->addLayout(row1);

  auto* row2 = rowLayout();
  dirIcon = iconView("dirIcon");
  dirCombo = fixedCombo("dirCombo", rangeModel, 230, 26);
  fieldIcon = iconView("fieldIcon");
  fieldCombo = fixedCombo("fieldCombo", nullptr, 150, 26);
  fieldCombo->addItems(
      {QStringLiteral("全部文件"), QStringLiteral("仅文件名"), QStringLiteral("仅内容")});
  typeIcon = iconView("typeIcon");
  typeCombo = fixedCombo("typeCombo", typeSummaryModel, 210, 26);
  // Mouse and key events of this combo pass through eventFilter first, which replaces the
  // drop-down list by a dialog.
  typeCombo->installEventFilter(this);
  refreshButton = named(new QPushButton(QStringLiteral("立即刷新")), "refreshButton");
  refreshButton->setMinimumWidth(110);
  row2->addWidget(dirIcon);
  row2->addWidget(plainLabel(QStringLiteral("目录")));
  row2->addWidget(dirCombo);
  row2->addSpacing(12);
  row2->addWidget(fieldIcon);
  row2->addWidget(plainLabel(QStringLiteral("名称")));
  row2->addWidget(fieldCombo);
  row2->addSpacing(12);
  row2->addWidget(typeIcon);
  row2->addWidget(plainLabel(QStringLiteral("类型")));
  row2->addWidget(typeCombo);
  row2->addStretch(1);
  row2->addWidget(refreshButton);
  bar->addLayout(row2);

  connect(queryCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { doSearch(); });
  connect(searchButton, &QPushButton::clicked, this, [this] { doSearch(); });
  connect(dirCombo, &QComboBox::currentIndexChanged, this, [this](int i) { onScopeChanged(i); });
  connect(fieldCombo, &QComboBox::currentIndexChanged, this, [this] { updateScopeIcon(); });
  connect(refreshButton, &QPushButton::clicked, this, [this] { startIndex(false, false); });
}

// Builds the result table on the left and the preview on the right. The preview column holds a
// text view and a grid that share one place, with the match buttons below.
void MainWindow::buildSplitter(QWidget* central) {
  splitter = named(new QSplitter(Qt::Horizontal, central), "splitter");

  resultPane = named(new QWidget, "resultPane");
  resultPane->setMinimumWidth(430);
  auto* resultCol = columnLayout(resultPane);
  resultTable = named(new QTableView, "resultTable");
  resultTable->setMinimumWidth(604);
  resultTable->setAlternatingRowColors(true);
  resultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultTable->setSelectionMode(QAbstractItemView::SingleSelection);
  resultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultTable->verticalHeader()->hide();
  resultTable->horizontalHeader()->setStretchLastSection(true);
  resultTable->horizontalHeader()->setSectionsMovable(true);
  resultModel = new ResultModel(this);
  // Goes through the helper instead of setModel, because the helper also connects row selection to
  // the preview.
  setResultModel(resultModel);
  // Widths can be set only for columns that exist, so the model comes first. The first three take
  // 185 + 118 + 220 = 523 pixels, and the stretched last section fills what is left.
  const int widths[] = {185, 118, 220, 56};
  for (int c = 0; c < 4; ++c) resultTable->setColumnWidth(c, widths[c]);
  // Activation is the platform's double click or Enter; the handler takes no index and works from
  // the table's selection.
  connect(resultTable, &QTableView::activated, this, [this] { openSelectedFile(); });
  buildResultContextMenu();
  resultCol->addWidget(resultTable);

  previewPane = named(new QWidget, "previewPane");
  auto* previewCol = columnLayout(previewPane);
  previewLabel = named(plainLabel(QStringLiteral("（在左侧点选一个文件，这里预览全文）")),
                       "previewLabel");
  previewEdit = named(new QPlainTextEdit, "previewEdit");
  previewEdit->setReadOnly(true);
  // Lines are not wrapped, so a line of the document stays one line here and long ones are reached
  // with the scroll bar.
  previewEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  previewEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  previewEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  gridPane = named(new QWidget, "gridPane");
  auto* gridCol = columnLayout(gridPane);
  sheetRow = named(new QWidget, "sheetRow");
  auto* sheetLayout = rowLayout(sheetRow);
  sheetCombo = named(new QComboBox, "sheetCombo");
  sheetCombo->setMinimumWidth(220);
  sheetLayout->addWidget(plainLabel(QStringLiteral("工作表:")));
  sheetLayout->addWidget(sheetCombo);
  sheetLayout->addStretch(1);
  gridTable = named(new QTableView, "gridTable");
  gridTable->setAlternatingRowColors(true);
  gridTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridCol->addWidget(sheetRow);
  gridCol->addWidget(gridTable);
  // The text view is the one shown at first. The grid has the same stretch in the column, so
  // whichever is visible fills the space.
  gridPane->hide();
  // This also fires when code refills the combo, and with -1 when it becomes empty, not only when
  // the user picks a sheet.
  connect(sheetCombo, &QComboBox::currentIndexChanged, this,
          [this](int i) { onSheetChanged(i); });

  matchRow = named(new QWidget, "matchRow");
  auto* matchLayout = rowLayout(matchRow);
  prevMatchButton = named(new QPushButton(QStringLiteral("上一个匹配")), "prevMatchButton");
  nextMatchButton = named(new QPushButton(QStringLiteral("下一个匹配")), "nextMatchButton");
  matchLabel = named(plainLabel(), "matchLabel");
  matchLayout->addWidget(prevMatchButton);
  matchLayout->addWidget(nextMatchButton);
  matchLayout->addWidget(matchLabel);
  matchLayout->addStretch(1);
  // The argument is the direction: -1 steps back, +1 steps forward.
  connect(prevMatchButton, &QPushButton::clicked, this, [this] { jumpMatch(-1); });
  connect(nextMatchButton, &QPushButton::clicked, this, [this] { jumpMatch(+1); });

  previewCol->addWidget(previewLabel);
  previewCol->addWidget(previewEdit, 1);
  previewCol->addWidget(gridPane, 1);
  previewCol->addWidget(matchRow);

  splitter->addWidget(resultPane);
  splitter->addWidget(previewPane);
}

void MainWindow::buildStatusRow(const QString& firstStatus) {
  statusRow = named(new QWidget, "statusRow");
  auto* row = rowLayout(statusRow);
  statusLabel = named(plainLabel(), "statusLabel");
  // The fixed width keeps the progress bar from moving as messages change length, which is also
  // why the text is cut before it is set.
  statusLabel->setFixedWidth(560);
  setLabelTextRaw(statusLabel, cutStatusText(firstStatus));
  progressBar = named(new QProgressBar, "progressBar");
  progressBar->setMinimumSize(220, 16);
  // Values are percentages; the bar shows no number of its own.
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  sideLabel = named(plainLabel(), "sideLabel");
  row->addWidget(statusLabel);
  row->addWidget(progressBar);
  // The stretch takes the free space and pushes sideLabel to the right edge.
  row->addStretch(1);
  row->addWidget(sideLabel);
}

// A table view makes a new selection model with each setModel, so the connection has to be made
// again each time. The old one is cut first, or a selection model that still lives could go on
// calling onSelectRow. On the first call there is no old one. Swapping models by calling setModel
// directly would leave the preview deaf to selection.
void MainWindow::setResultModel(QAbstractItemModel* model) {
  if (auto* old = resultTable->selectionModel()) old->disconnect(this);
  resultTable->setModel(model);
  connect(resultTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { onSelectRow(current); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // typeCombo opens the type dialog instead of its drop-down list.
  if (watched == typeCombo) {
    // Returning true consumes the press, so the combo does not see it and its list stays closed.
    // Other buttons fall through to the base class.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      openTypeDialogGuarded();
      return true;
    }
    // F4 is the combo's own key for opening its list, so it is redirected too; other keys keep
    // their usual effect.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
      openTypeDialogGuarded();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Queues fn on the application object, so it runs in that object's thread from the event loop,
// whichever thread posts it. Even a call from the same thread returns before fn runs, so
// everything fn captures must still be alive later.
void postToWindow(std::function<void()> fn) {
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

}  // namespace app
