/*
 * Drives the item list of the main window through its buttons, its menu and the file dialogs, then
 * compares the rows, the count label, the messages and the files on disk. The fixture scripts and
 * records the dialogs: answers_ holds the paths that file dialogs return, chooseAnswer_ and
 * askAnswer_ answer the questions, and requests_, messages_, questions_ and opened_ keep what the
 * window asked for. Answers must be set before the click that uses them. window_.reset() plays the
 * restart: the next window() or Find works on a new window that reads back what the old one saved.
 */
#include <QTimer>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeView>

#include "gui/collection_page.h"
#include "gui/item_list_model.h"
#include "model/item_list_file.h"
#include "shell_fixture.h"
#include "web/encoding.h"

namespace plexomar::ui::test {
namespace {

// The arguments run name, price, address, ID, while a line of the exported text runs name, ID,
// price, address: Row("A", "9.90", "u1", "11") is written as A||11||9.90||u1.
ItemRow Row(const char* name, const char* price, const char* address, const char* id) {
  return ItemRow{name, price, address, id};
}

class ItemListTest : public ShellTest {
 protected:
  CollectionPage* Page() { return window().collectionPage(); }
  QString Count() { return Find<QLabel>("itemCount")->text(); }
  // Gives the path as a dialog would return it, inside the test's own folder. The file need not
  // exist, which the failure cases rely on.
  QString FilePath(const char* name) const {
    return QString::fromStdString((home_.path() / name).string());
  }
};

TEST_F(ItemListTest, ListLooksAsDesigned) {
  auto* view = Find<QTreeView>("itemList");
  const char* titles[] = {"名称", "价格", "宝贝地址", "ID"};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(),
              QString::fromUtf8(titles[c]));
  // The page with the list has to be shown first; widths of a view that was never laid out would
  // say nothing about what the user sees.
  window().SelectTopBarItem(4);
  window().show();
  const QFontMetrics fm = view->header()->fontMetrics();
  // Each column shows its typical content; the name takes the rest, so the
  // empty list has no horizontal scroll bar, also after the window grows.
  EXPECT_GT(view->columnWidth(1), fm.horizontalAdvance(QStringLiteral("12345.00")));
  EXPECT_GT(view->columnWidth(2), fm.horizontalAdvance(QStringLiteral("https://detail")));
  EXPECT_GT(view->columnWidth(3), fm.horizontalAdvance(QStringLiteral("610000000005")));
  // The first pass keeps the size the window opened with, the second resizes it. Events are
  // processed in between so that the layout has settled before the columns are added up.
  for (const QSize size : {window().size(), QSize(1100, 800)}) {
    window().resize(size);
    QApplication::processEvents();
    int sum = 0;
    for (int c = 0; c < view->header()->count(); ++c) sum += view->columnWidth(c);
    // Equality is meant strictly: a smaller sum would leave a gap beside the last column, a larger
    // one would need sideways scrolling.
    EXPECT_EQ(sum, view->viewport()->width()) << size.width();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << size.width();
  }

  // A width the user gives a column comes back in the next window.
  view->header()->resizeSection(2, 260);
  // Destroys the window and every widget in it, so view dangles from here on and the list has to
  // be looked up again.
  window_.reset();
  EXPECT_EQ(Find<QTreeView>("itemList")->columnWidth(2), 260);
  QStringList entries;
  for (auto* a : Find<QMenu>("listMenu")->actions())
    entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  // The whole menu is compared in order, so adding, moving or renaming an entry means changing
  // this list too. The last "-" is a separator that closes the menu.
  EXPECT_EQ(entries, (QStringList{"导出宝贝列表", "用浏览器打开宝贝链接", "用表格程序打开宝贝列表", "-",
                                  "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-"}));
}

TEST_F(ItemListTest, ExportImportRoundTrip) {
  auto& w = window();
  w.AppendRows({Row("A", "9.90", "u1", "11"), Row("B", "", "u2", "22")});
  EXPECT_EQ(Count(), QStringLiteral("2"));
  // Each file dialog uses up one answer; a dialog that finds none left counts as cancelled.
  answers_ = {FilePath("list.txt")};
  Find<QAbstractButton>("exportListButton")->click();
  EXPECT_EQ(LastMessage(), QStringLiteral("宝贝列表已经成功导出！"));
  EXPECT_EQ(requests_.back().objectName, QStringLiteral("通用对话框2"));
  EXPECT_TRUE(requests_.back().save);
  // The empty price of B still keeps its place, hence four bars in a row between 22 and u2. The
  // last line ends with \r\n like the others.
  EXPECT_EQ(plexomar::test::ReadFileBytes(home_.path() / "list.txt"),
            "A||11||9.90||u1\r\nB||22||||u2\r\n");

  // Emptying the list first lets the import run without the question whether to append or replace.
  Find<QAbstractButton>("clearListButton")->click();
  EXPECT_EQ(Count(), QStringLiteral("0"));
  answers_ = {FilePath("list.txt")};
  Find<QAbstractButton>("importListButton")->click();
  EXPECT_EQ(messages_.back().text, QStringLiteral("已经成功导入宝贝列表！"));
  EXPECT_EQ(messages_.back().title, QStringLiteral("温馨提示："));
  EXPECT_EQ(w.Rows(),
            (std::vector<ItemRow>{Row("A", "9.90", "u1", "11"), Row("B", "", "u2", "22")}));
  EXPECT_EQ(Count(), QStringLiteral("2"));
}

// Importing into a list that has rows asks first; appending never adds an
// offer the list holds; cancelling changes nothing.
TEST_F(ItemListTest, ImportIntoAListAsksToAppendOrReplace) {
  auto& w = window();
  plexomar::test::WriteFileBytes(home_.path() / "more.txt", "B||22||1||u2\r\nC||33||2||u3\r\n");
  w.AppendRows({Row("A", "", "u1", "11"), Row("B", "", "u2", "22")});
  const std::vector<ItemRow> before = w.Rows();

  answers_ = {FilePath("more.txt")};
  // -1 is the question dismissed without a choice; 0 and 1 pick its buttons in order.
  chooseAnswer_ = -1;
  Find<QAbstractButton>("importListButton")->click();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(questions_.back().text.contains(QStringLiteral("列表中已有 2 个宝贝")));
  EXPECT_EQ(w.Rows(), before);

  answers_ = {FilePath("more.txt")};
  chooseAnswer_ = 0;  // 追加
  Find<QAbstractButton>("importListButton")->click();
  // The offer with ID 22 is in both the list and the file. The row already there wins, so B keeps
  // its empty price instead of taking the file's 1, and only C is added.
  EXPECT_EQ(w.Rows(), (std::vector<ItemRow>{Row("A", "", "u1", "11"), Row("B", "", "u2", "22"),
                                            Row("C", "2", "u3", "33")}));
  EXPECT_TRUE(LastMessage().contains(QStringLiteral("已有的 1 个宝贝没有重复加入")));

  answers_ = {FilePath("more.txt")};
  chooseAnswer_ = 1;  // 替换
  Find<QAbstractButton>("importListButton")->click();
  // Replacing takes the file as it is: A is gone and B now has the file's price 1.
  EXPECT_EQ(w.Rows(), (std::vector<ItemRow>{Row("B", "1", "u2", "22"), Row("C", "2", "u3", "33")}));
  EXPECT_EQ(LastMessage(), QStringLiteral("已经成功导入宝贝列表！"));
}

// The list is kept across a restart, and the exit question counts its rows.
TEST_F(ItemListTest, TheListIsKeptForTheNextStart) {
  window().AppendRows({Row("A", "1", "u1", "11"), Row("B", "", "u2", "22")});
  const std::vector<ItemRow> rows = window().Rows();
  // What the last run found, and where its packages go, outlive the window too;
  // a row at work when the program ended is at work no more.
  Page()->model()->SetStatus(0, QStringLiteral("失败：网络超时"));
  // A text that means work in progress must not come back, unlike the failure in row 0; below, row
  // 1 is expected to have an empty status.
  Page()->model()->SetStatus(1, QStringLiteral("生成中"));
  Find<QLineEdit>("packagePathBox")->setText(FilePath("pkg.csv"));
  window_.reset();  // a change still waiting is written as the window goes
  EXPECT_EQ(window().Rows(), rows);
  EXPECT_EQ(Count(), QStringLiteral("2"));
  EXPECT_EQ(Page()->model()->Status(0), QStringLiteral("失败：网络超时"));
  EXPECT_EQ(Page()->model()->Status(1), QString());
  EXPECT_EQ(Find<QLineEdit>("packagePathBox")->text(), FilePath("pkg.csv"));

  // ConfirmAndExit blocks in a modal dialog, so the check is queued beforehand and runs inside the
  // dialog's own event loop. The click on cancel at its end is what lets ConfirmAndExit return.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(modal->findChild<QLabel*>(QStringLiteral("exitQuestion"))
                    ->text()
                    .contains(QStringLiteral("还有 2 个宝贝没有生成数据包")));
    modal->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  });
  window().ConfirmAndExit();

  // Emptying the list has to be saved as well, or the old rows would reappear after the restart.
  Find<QAbstractButton>("clearListButton")->click();
  window_.reset();
  EXPECT_EQ(window().RowCount(), 0);
}

TEST_F(ItemListTest, ImportWithoutItemsKeepsTheList) {
  auto& w = window();
  w.AppendRows({Row("keep", "", "u", "1")});
  // No line here gives an item: the first has no address, the second is blank, the third has no
  // separators and the last holds control bytes.
  plexomar::test::WriteFileBytes(home_.path() / "bad.txt",
                                 "C||33||5||\r\n\r\nno separators\r\n\x01\x02");
  answers_ = {FilePath("bad.txt")};
  Find<QAbstractButton>("importListButton")->click();
  EXPECT_EQ(w.RowCount(), 1);
  EXPECT_NE(LastMessage(), QStringLiteral("已经成功导入宝贝列表！"));
  answers_ = {FilePath("missing.txt")};
  Find<QAbstractButton>("importListButton")->click();
  EXPECT_EQ(w.RowCount(), 1);
  // The single answer went to the import of missing.txt, so the next dialog has none left.
  size_t shown = messages_.size();
  Find<QAbstractButton>("importListButton")->click();  // cancelled dialog: nothing happens
  EXPECT_EQ(messages_.size(), shown);
}

TEST_F(ItemListTest, ExportFailureAndEmptyList) {
  auto& w = window();
  Find<QAbstractButton>("exportListButton")->click();  // empty list: no dialog at all
  EXPECT_TRUE(requests_.empty());
  w.AppendRows({Row("A", "", "u", "1")});
  // The folder does not exist, so the file cannot be written and the success message must not
  // appear.
  answers_ = {FilePath("no/such/folder/list.txt")};
  Find<QAbstractButton>("exportListButton")->click();
  EXPECT_NE(LastMessage(), QStringLiteral("宝贝列表已经成功导出！"));
}

TEST_F(ItemListTest, DeleteRemovesTheSelectedRowsThemselves) {
  auto& w = window();
  w.AppendRows({Row("same", "", "u0", "0"), Row("x", "", "u1", "1"), Row("same", "", "u2", "2")});
  // Rows 0 and 2 share a name. Row 2 is selected, and row 0 must survive, so deletion has to go by
  // row and not by name.
  w.SelectRow(2);
  Find<QAbstractButton>("deleteRowsButton")->click();
  EXPECT_EQ(w.Rows(), (std::vector<ItemRow>{Row("same", "", "u0", "0"), Row("x", "", "u1", "1")}));
  EXPECT_EQ(Count(), QStringLiteral("2"));
  Find<QAbstractButton>("clearListButton")->click();
  // The second click meets an empty list and must leave the count at 0.
  Find<QAbstractButton>("clearListButton")->click();
  EXPECT_EQ(Count(), QStringLiteral("0"));
}

// A few rows go at once; more than ten only after one question.
TEST_F(ItemListTest, DeletingManyRowsAsksOnce) {
  // Each case starts with 12 rows. Ten selected go without a question and leave 2; eleven selected
  // ask once, leaving all 12 after a no and 1 after a yes.
  const struct {
    int selected;
    bool answer;
    std::size_t questions;
    int rowsAfter;
  } cases[] = {{10, false, 0, 2}, {11, false, 1, 12}, {11, true, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    auto& w = window();
    // The cases share one window, so rows left by the case before are cleared first; otherwise
    // rowsAfter would not hold.
    Page()->ClearRows();
    std::vector<ItemRow> rows;
    for (int i = 0; i < 12; ++i) rows.push_back(Row("n", "", "u", std::to_string(i).c_str()));
    w.AppendRows(rows);
    // The second argument adds the row to the selection rather than replacing it, so that
    // c.selected rows end up selected together.
    for (int i = 0; i < c.selected; ++i) w.SelectRow(i, true);
    questions_.clear();
    askAnswer_ = c.answer;
    Find<QAbstractButton>("deleteRowsButton")->click();
    EXPECT_EQ(questions_.size(), c.questions);
    EXPECT_EQ(w.RowCount(), c.rowsAfter);
  }
}

TEST_F(ItemListTest, CopyAndOpenActOnTheCurrentRow) {
  auto& w = window();
  auto* view = Find<QTreeView>("itemList");
  auto* menu = Find<QMenu>("listMenu");
  // Finds a menu entry by its visible text and gives null when there is none, so a renamed entry
  // has to be renamed here as well.
  auto action = [menu](const char* text) {
    for (auto* a : menu->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return static_cast<QAction*>(nullptr);
  };
  action("用浏览器打开宝贝链接")->trigger();  // no current row: nothing
  EXPECT_TRUE(opened_.empty());
  w.AppendRows({Row("名字", "", "https://detail.1688.com/offer/7.html", "7"),
                Row("evil", "", "file:///etc/passwd", "8")});
  // The entries work on the current row, so setting the current index is enough; no selection is
  // made by hand.
  view->setCurrentIndex(view->model()->index(0, 0));
  action("复制宝贝地址")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("https://detail.1688.com/offer/7.html"));
  action("复制宝贝名称")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("名字"));
  action("用浏览器打开宝贝链接")->trigger();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://detail.1688.com/offer/7.html")));
  view->setCurrentIndex(view->model()->index(1, 0));
  action("用浏览器打开宝贝链接")->trigger();
  EXPECT_EQ(opened_.size(), 1u);  // not a web address: not handed to the desktop

  // This entry acts on the whole list: it leaves temp.xlsx in the test's folder and hands a local
  // file to the desktop, the second entry in opened_.
  action("用表格程序打开宝贝列表")->trigger();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_TRUE(opened_[1].isLocalFile());
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "temp.xlsx"));
}

TEST_F(ItemListTest, ChangePackagePath) {
  auto& w = window();
  auto* path = Find<QLineEdit>("packagePathBox");
  // The only dot is in the folder name. The file name itself has no extension, so the path is
  // refused and the box stays empty.
  answers_ = {FilePath("out.data/pkg")};
  Find<QAbstractButton>("changePackagePathButton")->click();
  EXPECT_EQ(messages_.back().text, QStringLiteral("请检查文件名是否正确！"));
  EXPECT_EQ(messages_.back().title, QStringLiteral("提示"));
  EXPECT_TRUE(path->text().isEmpty());
  EXPECT_EQ(requests_.back().objectName, QStringLiteral("通用对话框1"));

  answers_ = {FilePath("pkg.old.csv")};
  Find<QAbstractButton>("changePackagePathButton")->click();
  EXPECT_EQ(path->text(), FilePath("pkg.old.csv"));
  // The base name ends at the first dot, not the last: pkg.old.csv gives pkg. The folder keeps its
  // closing slash.
  EXPECT_EQ(w.packagePath().baseName, "pkg");
  EXPECT_EQ(w.packagePath().outputFolder, home_.path().string() + "/");
}

TEST_F(ItemListTest, HooksForTheRunAndTheCollection) {
  auto& w = window();
  int starts = 0, completions = 0, adds = 0;
  QObject::connect(&w, &MainWindow::StartClicked, [&] { ++starts; });
  QObject::connect(&w, &MainWindow::OpenCompletionWindowClicked, [&] { ++completions; });
  QObject::connect(&w, &MainWindow::AddToListClicked, [&] { ++adds; });
  qobject_cast<QAbstractButton*>(w.Control(QStringLiteral("generateButton")))->click();
  qobject_cast<QAbstractButton*>(w.Control(QStringLiteral("openCompletionWindowButton")))->click();
  qobject_cast<QAbstractButton*>(w.Control(QStringLiteral("addToListButton")))->click();
  // One click must emit its signal exactly once; a signal connected twice would show up as a 2.
  EXPECT_EQ((std::array<int, 3>{starts, completions, adds}), (std::array<int, 3>{1, 1, 1}));
  w.SetListEditingEnabled(false);
  for (const char* name : {"itemList", "addToListButton", "importListButton",
                           "changePackagePathButton", "deleteRowsButton", "clearListButton"})
    EXPECT_FALSE(w.Control(QString::fromUtf8(name))->isEnabled()) << name;
  // The texts bring their own line ends and AppendLog adds none; the \r\n reads back as a single
  // \n.
  w.AppendLog(QStringLiteral("第一行\r\n"));
  w.AppendLog(QStringLiteral("第二行\r\n"));
  EXPECT_EQ(Find<QPlainTextEdit>("progressLog")->toPlainText(), QStringLiteral("第一行\n第二行\n"));
}

}  // namespace
}  // namespace plexomar::ui::test

namespace plexomar::ui::test {
namespace {

// The unnamed namespace opened again is the same one within this source file, which is why
// ItemListTest can be used here.
TEST_F(ItemListTest, LargeListImportsAndDeletesWhole) {
  auto& w = window();
  std::string bytes;
  // Every line gets an ID of its own, so none can be dropped as a duplicate; for i = 42 it reads
  // n42||42||1||u.
  for (int i = 0; i < 100000; ++i)
    bytes += "n" + std::to_string(i) + "||" + std::to_string(i) + "||1||u\r\n";
  plexomar::test::WriteFileBytes(home_.path() / "big.txt", bytes);
  answers_ = {FilePath("big.txt")};
  Find<QAbstractButton>("importListButton")->click();
  // Stops the test if rows are missing, since the deletion below would then prove nothing about a
  // large list.
  ASSERT_EQ(w.RowCount(), 100000);
  EXPECT_EQ(Count(), QStringLiteral("100000"));
  auto* view = Find<QTreeView>("itemList");
  view->selectAll();
  w.DeleteSelectedRows();
  EXPECT_EQ(w.RowCount(), 0);
  EXPECT_EQ(Count(), QStringLiteral("0"));
}

}  // namespace
}  // namespace plexomar::ui::test
