/*
 * Builds the page that lists the collected items and carries out its commands: deleting, clearing,
 * importing, exporting, copying, opening, and choosing where the package is saved. The model holds
 * the rows; the tree view shows them and tells the commands which are current or selected. Buttons
 * and the context menu share handlers where they offer the same command. File choices, questions
 * and opening addresses go through Seams(). The chosen package path is kept as the text of a
 * read-only box and derived anew whenever it is asked for.
 */
#include "gui/collection_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <set>

#include "gui/address_box.h"
#include "gui/item_list_model.h"
#include "gui/ui_seams.h"
#include "model/item_list.h"
#include "model/item_list_file.h"
#include "model/item_spreadsheet.h"

namespace plexomar::ui {
namespace {

const QString kListFilter = QStringLiteral("宝贝列表文件(*.txt)|*.txt");
const QString kPathFilter = QStringLiteral("逗号分隔符文件(*.csv)|*.csv");

std::filesystem::path LocalPath(const QString& path) {
  return std::filesystem::path(path.toStdString());
}

}  // namespace

// The object name is more than a label: the collect host asks the window for "addToListButton",
// "generateButton", "pauseButton" and "stopButton" by name, so a button renamed here must be
// renamed there too.
QPushButton* CollectionPage::AddButton(const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(QString::fromUtf8(name));
  return b;
}

CollectionPage::CollectionPage(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 6, 8, 4);
  outer->setSpacing(5);

  // Address row.
  auto* addressRow = new QHBoxLayout;
  addressLabel_ = new QLabel(QStringLiteral("商品地址："), this);
  addressLabel_->setObjectName(QStringLiteral("addressLabel"));
  address_ = new AddressBox(this);
  address_->setObjectName(QStringLiteral("addressBox"));
  // This is one of the texts AddressBox::IsHint knows, so the first press clears it. A changed
  // wording must be changed in both places, or the hint would stay in the box as if it were an
  // address.
  address_->setText(QStringLiteral("请输入宝贝地址"));
  address_->setMinimumHeight(26);
  auto* add = AddButton("addToListButton", QStringLiteral("添加到列表"));
  auto* signIn = AddButton("signInButton", QStringLiteral("登录"));
  signIn->setToolTip(QStringLiteral("登录阿里网站（生成数据包前登录一下，可以自动匹配属性）"));
  auto* example = AddButton("shopExampleButton", QString());
  example->setFixedSize(14, 26);
  example->setFlat(true);
  example->setToolTip(QStringLiteral("示例店铺地址"));
  addressRow->addWidget(addressLabel_);
  addressRow->addWidget(address_, 1);
  addressRow->addWidget(add);
  addressRow->addWidget(signIn);
  addressRow->addWidget(example);
  outer->addLayout(addressRow);

  // The list and the operation record share the middle.
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("listTabs"));
  model_ = new ItemListModel(this);
  list_ = new QTreeView(tabs_);
  list_->setObjectName(QStringLiteral("itemList"));
  list_->setModel(model_);
  list_->setRootIsDecorated(false);
  // Lets the view measure one row and reuse its height, which keeps a list of thousands of rows
  // quick to lay out and scroll.
  list_->setUniformRowHeights(true);
  list_->setAlternatingRowColors(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Otherwise the last column would take up the spare width and its 160 pixels below would not
  // hold.
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 500);
  list_->setColumnWidth(1, 100);
  list_->setColumnWidth(2, 50);
  list_->setColumnWidth(3, 100);
  list_->setColumnWidth(4, 160);
  tabs_->addTab(list_, QStringLiteral("宝贝列表"));
  log_ = new QPlainTextEdit(tabs_);
  log_->setObjectName(QStringLiteral("progressLog"));
  log_->setReadOnly(true);
  tabs_->addTab(log_, QStringLiteral("操作记录"));
  outer->addWidget(tabs_, 1);

  // List commands.
  auto* listRow = new QHBoxLayout;
  auto* countCaption = new QLabel(QStringLiteral("宝贝数："), this);
  countCaption->setObjectName(QStringLiteral("itemCountCaption"));
  count_ = new QLabel(QStringLiteral("0"), this);
  count_->setObjectName(QStringLiteral("itemCount"));
  count_->setMinimumWidth(50);
  count_->setStyleSheet(QStringLiteral("color: #B34718; font-weight: bold;"));
  listRow->addWidget(countCaption);
  listRow->addWidget(count_);
  listRow->addStretch(1);
  auto* del = AddButton("deleteRowsButton", QStringLiteral("删除"));
  auto* clear = AddButton("clearListButton", QStringLiteral("清空"));
  auto* exportList = AddButton("exportListButton", QStringLiteral("导出列表"));
  auto* importList = AddButton("importListButton", QStringLiteral("导入列表"));
  for (auto* b : {del, clear, exportList, importList}) listRow->addWidget(b);
  outer->addLayout(listRow);

  // Package path and the run.
  auto* runRow = new QHBoxLayout;
  auto* pathCaption = new QLabel(QStringLiteral("保存位置："), this);
  pathCaption->setObjectName(QStringLiteral("packagePathCaption"));
  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("packagePathBox"));
  path_->setPlaceholderText(
      QStringLiteral("点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！"));
  // The user cannot type here, so a new path has to pass the check in ChangePackagePath.
  path_->setReadOnly(true);
  auto* change = AddButton("changePackagePathButton", QStringLiteral("更改"));
  auto* start = AddButton("generateButton", QStringLiteral("生成数据包"));
  start->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; padding: 3px 12px; }"));
  auto* pause = AddButton("pauseButton", QStringLiteral("暂停"));
  auto* stop = AddButton("stopButton", QStringLiteral("停止"));
  // Pause must start disabled: the collect host takes an enabled pause button as the sign of a
  // generation run, and would then leave the stop button on after an add has ended.
  pause->setEnabled(false);
  stop->setEnabled(false);
  // Shown while a run is held at a verification page (GuiRunHost).
  auto* skipBlocked = AddButton("skipBlockedButton", QStringLiteral("跳过此宝贝"));
  skipBlocked->setToolTip(
      QStringLiteral("遇到验证页面的宝贝记为失败（验证未通过，已跳过），留在列表中，生成接着进行"));
  skipBlocked->hide();
  // The two-character buttons need not be as wide as the style's smallest
  // push button: the room goes to the path box, whose hint must show whole.
  for (QPushButton* b : {change, pause, stop})
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 2 * b->fontMetrics().height());
  // Measured from the hint in the current font, with one line height added as room for the frame
  // and margins, so the hint still fits when the font changes between systems.
  path_->setMinimumWidth(path_->fontMetrics().horizontalAdvance(path_->placeholderText()) +
                         path_->fontMetrics().height());
  auto* openCompletion = AddButton("openCompletionWindowButton", QString());
  openCompletion->setFixedSize(16, 48);
  openCompletion->setVisible(false);
  runRow->addWidget(pathCaption);
  runRow->addWidget(path_, 1);
  runRow->addWidget(change);
  runRow->addSpacing(6);
  runRow->addWidget(start);
  runRow->addWidget(pause);
  runRow->addWidget(stop);
  runRow->addWidget(skipBlocked);
  outer->addLayout(runRow);

  menu_ = new QMenu(QStringLiteral("listMenu"), this);
  menu_->setObjectName(QStringLiteral("listMenu"));
  auto* exportAction = menu_->addAction(QStringLiteral("导出宝贝列表"));
  auto* openAction = menu_->addAction(QStringLiteral("用浏览器打开宝贝链接"));
  auto* sheetAction = menu_->addAction(QStringLiteral("用表格程序打开宝贝列表"));
  menu_->addSeparator();
  auto* copyAddress = menu_->addAction(QStringLiteral("复制宝贝地址"));
  auto* copyName = menu_->addAction(QStringLiteral("复制宝贝名称"));
  auto* deleteAction = menu_->addAction(QStringLiteral("删除选中宝贝"));
  menu_->addSeparator();

  // Keeps the label right for changes that come from outside this page's handlers, such as rows
  // arriving during an add.
  connect(model_, &ItemListModel::CountChanged, this,
          [this](int n) { count_->setText(QString::number(n)); });
  connect(del, &QPushButton::clicked, this, &CollectionPage::DeleteSelectedRowsAsked);
  connect(clear, &QPushButton::clicked, this, [this] {
    // False means the user chose to go on with the reading that is under way, and the list is left
    // alone. The words passed in name the action in that question.
    if (MayInterrupt(QStringLiteral("清空列表"))) ClearRows();
  });
  connect(exportList, &QPushButton::clicked, this, &CollectionPage::ExportItemList);
  connect(importList, &QPushButton::clicked, this, &CollectionPage::ImportItemList);
  connect(change, &QPushButton::clicked, this, &CollectionPage::ChangePackagePath);
  // The address is read at the click, not when the button is wired, so an example set later is the
  // one used.
  connect(example, &QPushButton::clicked, this, [this] { address_->setText(exampleShop_); });
  connect(exportAction, &QAction::triggered, this, &CollectionPage::ExportItemList);
  connect(openAction, &QAction::triggered, this, &CollectionPage::OpenAddress);
  connect(sheetAction, &QAction::triggered, this, &CollectionPage::OpenListInSpreadsheet);
  connect(copyAddress, &QAction::triggered, this, &CollectionPage::CopyAddress);
  connect(copyName, &QAction::triggered, this, &CollectionPage::CopyName);
  connect(deleteAction, &QAction::triggered, this, &CollectionPage::DeleteSelectedRowsAsked);
  // A scroll area reports this position in viewport coordinates. Mapping it through the view
  // itself would open the menu too high by the height of the header.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { menu_->popup(list_->viewport()->mapToGlobal(pos)); });
}

// The current row is the one with the keyboard focus, not the selection: with five rows selected,
// copying and opening still act on this single row. Gives -1 when there is none, which callers
// must check before indexing the rows.
int CollectionPage::CurrentRow() const {
  QModelIndex current = list_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// Removes the selection without a question. The rows are taken down as plain numbers and handed
// over in one call, because removing them one by one would shift the rows below and make the
// remaining indexes stale. They come in selection order, not sorted.
void CollectionPage::DeleteSelectedRows() {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(index.row()));
  model_->RemoveRows(rows);
  count_->setText(QString::number(model_->rowCount()));
}

void CollectionPage::DeleteSelectedRowsAsked() {
  // A few rows go at once; a slip of Ctrl+A must not cost a shop's worth unasked.
  constexpr int kDeletedWithoutAsking = 10;
  // Ten selected rows go without a question, eleven bring it up; the button and the menu both come
  // through here.
  const auto selected = list_->selectionModel()->selectedRows().size();
  if (selected > kDeletedWithoutAsking &&
      !Seams().ask(this, QStringLiteral("确定删除选中的 %1 个宝贝？").arg(selected),
                   QStringLiteral("提示")))
    return;
  DeleteSelectedRows();
}

// Does not ask: the clear button's handler consults the interrupt guard before it calls this.
void CollectionPage::ClearRows() {
  model_->Clear();
  count_->setText(QStringLiteral("0"));
}

void CollectionPage::ExportItemList() {
  // Nothing to export: no dialog opens, and no existing file can be replaced by an empty one.
  if (model_->rowCount() == 0) return;
  QString file = Seams().chooseFile(
      this, {QStringLiteral("通用对话框2"), true, false, kListFilter, "txt", DialogFolder()});
  if (file.isEmpty()) return;
  if (!WriteItemListFile(LocalPath(file), model_->Rows())) {
    ShowMessage(this, QStringLiteral("宝贝列表没有导出：无法写入文件 %1").arg(file),
                QStringLiteral("提示"));
    return;
  }
  ShowMessage(this, QStringLiteral("宝贝列表已经成功导出！"));
}

// The list is changed only after the file has been read, found to hold rows and, where the list
// already has some, the user has picked what to do. Each return before that leaves it as it was.
void CollectionPage::ImportItemList() {
  QString file = Seams().chooseFile(
      this, {QStringLiteral("通用对话框2"), false, true, kListFilter, "txt", DialogFolder()});
  if (file.isEmpty()) return;
  auto read = ReadItemListFile(LocalPath(file));
  if (!read.opened) {
    ShowMessage(this, QStringLiteral("无法读取文件 %1").arg(file), QStringLiteral("温馨提示："));
    return;
  }
  if (read.rows.empty()) {
    ShowMessage(this, QStringLiteral("文件中没有找到宝贝，列表没有改变！"),
                QStringLiteral("温馨提示："));
    return;
  }
  // A list the user built must never vanish under an import without a word.
  bool append = false;
  // An empty list needs no question and takes the replace branch, as append stays false.
  if (model_->rowCount() > 0) {
    const int choice = Seams().choose(
        this,
        QStringLiteral("列表中已有 %1 个宝贝。\n追加：导入的 %2 个宝贝加在后面（列表已有的宝贝不重复加入）；\n"
                       "替换：列表只留下导入的宝贝。")
            .arg(model_->rowCount())
            .arg(read.rows.size()),
        QStringLiteral("导入列表"), {QStringLiteral("追加"), QStringLiteral("替换")});
    // The answer is the index of the button: 0 appends, 1 replaces, and a negative one means the
    // question was dismissed, which drops the import.
    if (choice < 0) return;
    append = choice == 0;
  }
  int skipped = 0;
  if (append) {
    // Counted before the rows are moved away below; afterwards read.rows no longer tells how many
    // there were.
    const std::size_t offered = read.rows.size();
    std::vector<ItemRow> fresh = WithoutListedOffers(model_->Rows(), std::move(read.rows));
    // With 12 rows read and 9 left after the filter, 3 are reported as skipped.
    skipped = static_cast<int>(offered - fresh.size());
    model_->Append(fresh);
  } else {
    model_->Replace(std::move(read.rows));
  }
  // Taken from the model, not from the file, since appending adds to what was there and may skip
  // rows.
  count_->setText(QString::number(model_->rowCount()));
  QString done = QStringLiteral("已经成功导入宝贝列表！");
  // Replacing leaves skipped at 0, so this line shows only after an append that left something
  // out.
  if (skipped > 0) done += QStringLiteral("\n列表中已有的 %1 个宝贝没有重复加入。").arg(skipped);
  ShowMessage(this, done, QStringLiteral("温馨提示："));
}

void CollectionPage::CopyAddress() {
  int row = CurrentRow();
  // Without a current row the clipboard keeps what it had.
  if (row < 0) return;
  QApplication::clipboard()->setText(QString::fromStdString(model_->Rows()[row].address));
}

void CollectionPage::CopyName() {
  int row = CurrentRow();
  if (row < 0) return;
  QApplication::clipboard()->setText(QString::fromStdString(model_->Rows()[row].name));
}

void CollectionPage::OpenAddress() {
  int row = CurrentRow();
  if (row < 0) return;
  // A list file can hold anything; only web addresses go to the desktop.
  QUrl url(QString::fromStdString(model_->Rows()[row].address), QUrl::StrictMode);
  QString scheme = url.scheme().toLower();
  // A scheme alone is not enough: "http:page" parses but names no host and is refused, as is any
  // "file:" address. The strict parsing above also turns down text with characters a URL may not
  // hold.
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
    ShowMessage(this, QStringLiteral("宝贝地址不是网页地址，无法打开！"), QStringLiteral("提示"));
    return;
  }
  Seams().openUrl(url);
}

// Writes the file afresh at each call, so the spreadsheet shows the list as it is at the click.
// Unlike the export, an empty list is written too.
void CollectionPage::OpenListInSpreadsheet() {
  auto file = SpreadsheetFilePath();
  // Opening waits for a successful write; otherwise the spreadsheet could show an older list as if
  // it were the current one.
  if (!WriteItemSpreadsheet(file, model_->Rows())) {
    ShowMessage(this,
                QStringLiteral("无法写入表格文件 %1").arg(QString::fromStdString(file.string())),
                QStringLiteral("提示"));
    return;
  }
  Seams().openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void CollectionPage::ChangePackagePath() {
  QString file = Seams().chooseFile(
      this, {QStringLiteral("通用对话框1"), true, false, kPathFilter, "csv", DialogFolder()});
  if (file.isEmpty()) return;
  PackagePath p = DerivePackagePath(file.toStdString());
  // The box gets the derived path, not the file as picked, and CurrentPackagePath derives from
  // this text again. DerivePackagePath therefore has to give the same package when fed its own
  // pathText.
  path_->setText(QString::fromStdString(p.pathText));
  if (!p.valid()) {
    ShowMessage(this, QStringLiteral("请检查文件名是否正确！"), QStringLiteral("提示"));
    // The refused name stays visible behind the message and is then removed. The path chosen
    // before is not restored, so the box ends up empty, the same as never having chosen.
    path_->clear();
  }
}

QString CollectionPage::DialogFolder() const {
  // The package's folder when one is chosen; else where the package goes by default.
  if (!path_->text().isEmpty()) {
    const QFileInfo file(path_->text());
    // Only the folder has to exist, as the package file may not have been written yet:
    // "/data/shop/a.csv" opens the dialog in "/data/shop". If that folder has gone since, the
    // desktop is used.
    if (file.absoluteDir().exists()) return file.absolutePath();
  }
  return DesktopFolder();
}

PackagePath CollectionPage::CurrentPackagePath() const {
  // The hint is not part of text(), so a box showing only the hint counts as empty and gives a
  // default PackagePath.
  if (path_->text().isEmpty()) return {};
  return DerivePackagePath(path_->text().toStdString());
}

// Adds no line end of its own; a caller that wants one sends it with the text, as the collect
// controller does with "\r\n".
void CollectionPage::AppendLog(const QString& text) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QScrollBar* bar = log_->verticalScrollBar();
  // Must be read before the insertion, which raises the maximum and would make a reader at the end
  // look scrolled up. A log that fits without scrolling has both values equal and counts as being
  // at the end.
  bool atEnd = bar->value() == bar->maximum();
  // A separate cursor on the document leaves the user's own cursor and selection alone, so text
  // can be marked and copied while lines keep arriving.
  QTextCursor cursor(log_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(plain);
  // Follows the new lines only for a reader who was at the end; one who has scrolled back keeps
  // their place.
  if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace plexomar::ui
