/*
 * Drives the settings page inside a real main window and checks it against an options file in a
 * temporary folder. Data is followed in both directions: GBK text on disk becomes control states
 * and an AppSettings value, and edited controls become INI keys again once the save button is
 * pressed. The window is built lazily by the first window() or Find() call, so a test that needs a
 * prepared file has to write it before either. Dropping window_ and calling Find() again stands
 * for a restart over the same folder.
 */
#include "gui/settings_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "model/ini_file.h"
#include "model/settings_store.h"
#include "shell_fixture.h"
#include "web/encoding.h"

namespace plexomar::ui::test {
namespace {

class SettingsPageTest : public ShellTest {
 protected:
  // Lies under home_, the folder SetUp passes to SetProgramFolder, so the test and the window
  // address the same file.
  std::filesystem::path File() const { return home_.path() / "options" / "options.ini"; }
  // Must run before the window is first built, since the controls are filled from the file at that
  // point.
  void WriteSettings(const std::string& utf8) {
    std::filesystem::create_directories(File().parent_path());
    // Test literals are UTF-8 but the file holds GBK, so the text is converted here; ReadIniValue
    // results are compared with UTF-8 again.
    plexomar::test::WriteFileBytes(File(), Utf8ToGbk(utf8));
  }
  // Handlers have run when click() returns, and the fixture records messages instead of opening
  // dialogs, so results can be checked on the next line.
  void Click(const char* name) { Find<QAbstractButton>(name)->click(); }
  // PLEXOMAR_SCREENSHOT_DIR=DIR keeps a picture of the window on its settings
  // page, to look at (under a real X server, at QT_SCALE_FACTOR's scale).
  void Snapshot(const char* name) {
    const QByteArray dir = qgetenv("PLEXOMAR_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    MainWindow& w = window();
    // indexOf gives -1 for a tab widget that doesn't hold the page, which leaves any other tab
    // widget on its current tab.
    for (QTabWidget* tabs : w.findChildren<QTabWidget*>())
      if (tabs->indexOf(w.settingsPage()) >= 0) tabs->setCurrentWidget(w.settingsPage());
    w.show();
    // Lets the pending show and layout events run, so the picture has the window's final
    // arrangement.
    QApplication::processEvents();
    w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
};

TEST_F(SettingsPageTest, LoadsTheFileIntoTheControls) {
  WriteSettings(
      "[DL_PIC]\r\ndownload=真\r\nzdyz=真\r\nqcl=1\r\nqcllr=http://"
      "x\r\npp=颜色==颜色分类###尺码==尺寸###\r\n"
      "[SAVE]\r\ntype=4\r\n");
  auto& w = window();
  EXPECT_TRUE(Find<QCheckBox>("downloadDescriptionImages")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("autoConvertSalesProps")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("signInOnce")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>("linksKeep")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("linkReplacement")->text(), QStringLiteral("http://x"));
  // The address is kept, but it can be typed only with its option.
  EXPECT_FALSE(Find<QLineEdit>("linkReplacement")->isEnabled());
  // setChecked emits toggled but not clicked, so the address field has to follow the radio's state
  // rather than a mouse click.
  Find<QRadioButton>("linksReplace")->setChecked(true);
  EXPECT_TRUE(Find<QLineEdit>("linkReplacement")->isEnabled());
  Find<QRadioButton>("linksRemove")->setChecked(true);
  EXPECT_FALSE(Find<QLineEdit>("linkReplacement")->isEnabled());
  EXPECT_EQ(Find<QPlainTextEdit>("attributeMapping")->toPlainText(),
            QStringLiteral("颜色==颜色分类\n尺码==尺寸\n"));
  EXPECT_TRUE(Find<QRadioButton>("formatBusinessAssistant")->isChecked());
  EXPECT_EQ(w.packageFormat(), PackageFormat::BusinessAssistant);
  // The same mapping has three forms: "###" ends a pair in the file, "\n" in the text box and
  // "\r\n" in AppSettings.
  EXPECT_EQ(w.CurrentSettings().attributeMapping, "颜色==颜色分类\r\n尺码==尺寸\r\n");
}

TEST_F(SettingsPageTest, RulesLoadPreviewAndSaveUnderRules) {
  WriteSettings(
      "[RULES]\r\nprice_multiply=1.5\r\nprice_round=.9\r\ntitle_cut=1\r\n"
      "title_replace=旧==新\r\n");
  auto& w = window();
  EXPECT_EQ(Find<QLineEdit>("priceMultiplyEdit")->text(), QStringLiteral("1.5"));
  EXPECT_TRUE(Find<QCheckBox>("titleCutBox")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("titleReplaceEdit")->text(), QStringLiteral("旧==新"));
  // 10.00 × 1.5 = 15, and the ".9" ending makes it 15.90.
  EXPECT_EQ(Find<QLabel>("pricePreviewLabel")->text(), QStringLiteral("10.00 → 15.90"));

  // The preview follows the fields as they are typed, before any save.
  Find<QLineEdit>("priceAddEdit")->setText(QStringLiteral("2"));
  // The addition comes after the multiplication: 10 × 1.5 + 2 = 17, shown as 17.90. Adding first
  // would give 18.90.
  EXPECT_EQ(Find<QLabel>("pricePreviewLabel")->text(), QStringLiteral("10.00 → 17.90"));
  auto* round = Find<QComboBox>("priceRoundBox");
  // Selected by the item's data, the same "9" that is later saved as price_round, so the visible
  // wording may change freely. It turns 17 into 19.00.
  round->setCurrentIndex(round->findData(QStringLiteral("9")));
  EXPECT_EQ(Find<QLabel>("pricePreviewLabel")->text(), QStringLiteral("10.00 → 19.00"));
  EXPECT_EQ(w.CurrentSettings().rules.priceAdd, 2.0);

  Find<QLineEdit>("titleRemoveEdit")->setText(QStringLiteral("秒杀"));
  Click("fillAdvertisingWordsButton");
  // The button appends its words after "|" and keeps what the user typed in front; loading splits
  // the field again, so 秒杀 is still the first entry below.
  EXPECT_TRUE(Find<QLineEdit>("titleRemoveEdit")->text().startsWith(QStringLiteral("秒杀|最|")));
  Find<QCheckBox>("skipZeroStockSkusBox")->setChecked(true);
  Click("saveSettingsButton");
  EXPECT_EQ(ReadIniValue(File(), "RULES", "price_add"), "2");
  EXPECT_EQ(ReadIniValue(File(), "RULES", "price_round"), "9");
  EXPECT_EQ(ReadIniValue(File(), "RULES", "skip_zero_stock_skus"), "1");
  EXPECT_EQ(ReadIniValue(File(), "RULES", "title_replace"), "旧==新");
  EXPECT_EQ(LoadAppSettings(File()).rules.titleRemove.front(), "秒杀");
}

// What the window shows and uses is what the next start shows and uses:
// blanks at a value's ends included; the title preview runs every title rule.
TEST_F(SettingsPageTest, TitleRulesSurviveARestartAsTyped) {
  window();
  Find<QLineEdit>("titleSuffixEdit")->setText(QStringLiteral(" 包邮现货"));
  Find<QLineEdit>("titleReplaceEdit")->setText(QStringLiteral("示例==韩版"));
  // 17 counts two bytes for a Chinese character, as in GBK: 韩版标题 is 8, the blank 1 and 包邮现货 8. In
  // UTF-8 it would be 25.
  const QString preview = QStringLiteral("→ 韩版标题 包邮现货（17 字节）");
  EXPECT_EQ(Find<QLabel>("titlePreviewLabel")->text(), preview);
  Click("saveSettingsButton");
  // Held by value because the window it came from is destroyed next.
  const AppSettings before = window().CurrentSettings();

  // Widget pointers and window references taken before this dangle; the next Find() builds a new
  // window from the saved file.
  window_.reset();  // a restart
  EXPECT_EQ(Find<QLineEdit>("titleSuffixEdit")->text(), QStringLiteral(" 包邮现货"));
  EXPECT_EQ(Find<QLabel>("titlePreviewLabel")->text(), preview);
  EXPECT_EQ(window().CurrentSettings().rules.titleSuffix, before.rules.titleSuffix);

  // A title of the user's own, cut to the listing site's limit.
  Find<QLineEdit>("titleExampleEdit")->setText(QString(40, QChar(0x97E9)));  // 韩
  // Forty characters take 80 bytes and the suffix 9 more, so the uncut title would be 89 bytes;
  // the cut brings the whole result down to 60.
  Find<QCheckBox>("titleCutBox")->setChecked(true);
  EXPECT_TRUE(Find<QLabel>("titlePreviewLabel")->text().endsWith(QStringLiteral("（60 字节）")));
}

// The "图片" group shows [PICTURES] and saves what it shows; the cap, which
// has no control, is saved as it was loaded.
TEST_F(SettingsPageTest, PicturesGroupLoadsAndSavesUnderPictures) {
  WriteSettings("[PICTURES]\r\nconvert=0\r\nsquare=1\r\nmin_side=800\r\nmax_bytes=500000\r\n");
  auto& w = window();
  EXPECT_FALSE(Find<QCheckBox>("pictureConvertBox")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("pictureSquareBox")->isChecked());
  EXPECT_EQ(Find<QSpinBox>("pictureMinSideBox")->value(), 800);
  Snapshot("settings_pictures");
  Find<QCheckBox>("pictureConvertBox")->setChecked(true);
  Find<QSpinBox>("pictureMinSideBox")->setValue(1000);
  // CurrentSettings() reflects the edited controls before any save, unlike packageFormat(), which
  // waits for one.
  EXPECT_EQ(w.CurrentSettings().pictures.minSide, 1000);
  Click("saveSettingsButton");
  // Read back from disk, so the checks don't depend on the window's own state. square and maxBytes
  // were not edited and must come through unchanged.
  const PictureSettings saved = LoadAppSettings(File()).pictures;
  EXPECT_TRUE(saved.convert);
  EXPECT_TRUE(saved.square);
  EXPECT_EQ(saved.minSide, 1000);
  EXPECT_EQ(saved.maxBytes, 500000);
}

TEST_F(SettingsPageTest, MissingFileLoadsDefaults) {
  auto& w = window();
  EXPECT_TRUE(Find<QRadioButton>("linksRemove")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>("formatTaobaoCsv")->isChecked());
  EXPECT_EQ(w.packageFormat(), PackageFormat::TaobaoCsv);
  EXPECT_EQ(w.CurrentSettings().pictures, PictureSettings{});
}

// Pins the order of a save: download is written first, then the empty replacement link stops it.
// The edited mapping and format therefore reach neither the file nor the window's active format,
// and pp and type keep their old values.
TEST_F(SettingsPageTest, ModeThreeWithoutLinkIsRefusedAfterTheFirstKeys) {
  WriteSettings("[DL_PIC]\r\nqcl=3\r\nqcllr=\r\npp=a==b###\r\n[SAVE]\r\ntype=5\r\n");
  auto& w = window();
  EXPECT_TRUE(Find<QRadioButton>("linksReplace")->isChecked());
  EXPECT_TRUE(Find<QLineEdit>("linkReplacement")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>("linkReplacement")->text(), QString());
  Find<QCheckBox>("downloadDescriptionImages")->setChecked(true);
  Find<QPlainTextEdit>("attributeMapping")->setPlainText(QStringLiteral("x==y\n"));
  Find<QRadioButton>("formatBusinessAssistant")->setChecked(true);
  Click("saveSettingsButton");
  EXPECT_EQ(LastMessage(), QStringLiteral("请填写待替换链接！"));
  EXPECT_EQ(ReadIniValue(File(), "DL_PIC", "download"), "真");
  EXPECT_EQ(ReadIniValue(File(), "DL_PIC", "pp"), "a==b###");
  EXPECT_EQ(ReadIniValue(File(), "SAVE", "type"), "5");
  EXPECT_EQ(w.packageFormat(), PackageFormat::TaobaoCsv);
}

// BusinessAssistantSelected() follows the radio button at once, while packageFormat() changes only
// with a successful save.
TEST_F(SettingsPageTest, SaveStoresTheControlsAndThePackageFormat) {
  auto& w = window();
  Find<QRadioButton>("formatBusinessAssistant")->setChecked(true);
  EXPECT_EQ(w.packageFormat(), PackageFormat::TaobaoCsv);  // radio alone changes nothing
  EXPECT_TRUE(w.BusinessAssistantSelected());
  Find<QLineEdit>("mappingSource")->setText(QStringLiteral("颜色"));
  Find<QLineEdit>("mappingTarget")->setText(QStringLiteral("颜色分类"));
  Click("addMappingButton");
  Find<QLineEdit>("mappingSource")->setText(QStringLiteral("尺码"));
  Find<QLineEdit>("mappingTarget")->setText(QStringLiteral("尺寸"));
  Click("addMappingButton");
  // Both fields are emptied after a pair is added, ready for the next one; the pairs gather in the
  // text box in the order they were added.
  EXPECT_TRUE(Find<QLineEdit>("mappingSource")->text().isEmpty());
  EXPECT_TRUE(Find<QLineEdit>("mappingTarget")->text().isEmpty());
  Click("saveSettingsButton");
  EXPECT_EQ(messages_.back().text, QStringLiteral("已经保存！"));
  EXPECT_EQ(messages_.back().title, QStringLiteral("提示"));
  EXPECT_EQ(w.packageFormat(), PackageFormat::BusinessAssistant);
  EXPECT_EQ(ReadIniValue(File(), "DL_PIC", "pp"), "颜色==颜色分类###尺码==尺寸###");
  // No link option was touched, so this is the default linksRemove. Together with the loading
  // tests: 1 keeps links, 2 removes them, 3 replaces them.
  EXPECT_EQ(ReadIniValue(File(), "DL_PIC", "qcl"), "2");
  EXPECT_EQ(ReadIniValue(File(), "SAVE", "type"), "4");
  // A second window loads the same lines back.
  window_.reset();
  EXPECT_EQ(Find<QPlainTextEdit>("attributeMapping")->toPlainText(),
            QStringLiteral("颜色==颜色分类\n尺码==尺寸\n"));
}

// A refused pair adds nothing to the mapping and leaves the typed side in place, so the user only
// has to fill in the other.
TEST_F(SettingsPageTest, MappingWithAnEmptySideIsRefused) {
  window();
  Find<QLineEdit>("mappingSource")->setText(QStringLiteral("颜色"));
  Click("addMappingButton");
  EXPECT_EQ(messages_.back().text, QStringLiteral("上下属性名不能为空"));
  EXPECT_EQ(messages_.back().title, QStringLiteral("提示"));
  EXPECT_EQ(Find<QPlainTextEdit>("attributeMapping")->toPlainText(), QString());
  EXPECT_EQ(Find<QLineEdit>("mappingSource")->text(), QStringLiteral("颜色"));
}

TEST_F(SettingsPageTest, WriteFailureIsReportedNotCalledSaved) {
  window();
  // The window is built first, so only the save meets the folder. remove_all accepts a path that
  // doesn't exist, and a folder of that name can't be opened for writing.
  std::filesystem::remove_all(File());
  std::filesystem::create_directories(File());  // a folder where the file should be
  Click("saveSettingsButton");
  EXPECT_NE(LastMessage(), QStringLiteral("已经保存！"));
  // Needed beside the check above, which would also pass if no message came, as LastMessage() is
  // then empty.
  EXPECT_TRUE(LastMessage().contains(QStringLiteral("没有保存")));
}

}  // namespace
}  // namespace plexomar::ui::test
