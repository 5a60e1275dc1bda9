/*
 * Builds the settings page and carries values between its controls and an AppSettings. Load reads
 * a file, remembers its path and fills the controls through ApplyToControls; Save goes the other
 * way, collecting them with ControlSettings and writing to the same path, so Load has to come
 * first. The seller rules with a text field are held in ruleEdits_ under their settings keys,
 * which lets loading, collecting and the previews share one table. The price and title previews
 * are recomputed from the controls on each edit, so they show rules that are not saved yet.
 */
#include "gui/settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "generate/seller_rules_apply.h"
#include "gui/ui_seams.h"
#include "model/settings_store.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar::ui {
namespace {

// Sets the object name and hands the widget back with its own type, so that creating and naming
// fit in one expression. Names are read as UTF-8 because some of them are Chinese.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

QString FromStd(const std::string& s) { return QString::fromStdString(s); }
std::string ToStd(const QString& s) { return s.toStdString(); }

// The scroll area takes ownership of page, and the tab widget later takes the area. Without the
// resizable flag the page would stay at its own size instead of following the width of the tab.
QScrollArea* Scrolling(QWidget* page) {
  auto* area = new QScrollArea;
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

}  // namespace

// Creates every control with its starting value, so the page is usable before Load has run. The
// layouts come in two levels: outer holds the tabs and the save row, while grid holds the two
// columns inside the first tab.
SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 6, 8, 6);
  auto* tabs = Named(new QTabWidget(this), "选择夹2");
  outer->addWidget(tabs);
  auto* page = new QWidget;
  tabs->addTab(Scrolling(page), QStringLiteral("宝贝采集设置"));
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setVerticalSpacing(6);

  // Left column: downloads, hyperlinks, sales attributes, sign-in.
  auto* left = new QVBoxLayout;
  download_ =
      Named(new QCheckBox(QStringLiteral("下载描述图片"), page), "downloadDescriptionImages");
  left->addWidget(download_);
  auto* links = Named(new QGroupBox(QStringLiteral("描述中的超链接"), page), "分组框2");
  auto* linkBox = new QVBoxLayout(links);
  linkKeep_ = Named(new QRadioButton(QStringLiteral("不处理描述中的超链接"), links), "linksKeep");
  linkRemove_ =
      Named(new QRadioButton(QStringLiteral("自动去除描述中超链接"), links), "linksRemove");
  linkReplace_ =
      Named(new QRadioButton(QStringLiteral("将描述中超链接替换为："), links), "linksReplace");
  replacement_ = Named(new QLineEdit(links), "linkReplacement");
  replacement_->setPlaceholderText(QStringLiteral("http://"));
  auto* linkGroup = new QButtonGroup(this);
  // The group keeps exactly one of the three checked. ControlSettings relies on that: it tests the
  // first two and takes Replace for what remains.
  for (auto* b : {linkKeep_, linkRemove_, linkReplace_}) linkGroup->addButton(b);
  linkRemove_->setChecked(true);
  // The address is used only with its option: typing it elsewhere would be lost.
  replacement_->setEnabled(false);
  // The signal also fires with false when another option is chosen, which disables the address
  // field again without clearing its text.
  connect(linkReplace_, &QRadioButton::toggled, replacement_, &QWidget::setEnabled);
  linkBox->addWidget(linkKeep_);
  linkBox->addWidget(linkRemove_);
  auto* replaceRow = new QHBoxLayout;
  replaceRow->addWidget(linkReplace_);
  replaceRow->addWidget(replacement_, 1);
  linkBox->addLayout(replaceRow);
  left->addWidget(links);
  // Only created here; it joins the grid further down, below both columns, and not the left
  // column.
  autoConvert_ = Named(
      new QCheckBox(
          QStringLiteral("自定义销售属性自动转标准属性（发现采集的宝贝没有销售属性的情况下用）"),
          page),
      "autoConvertSalesProps");
  signInOnce_ =
      Named(new QCheckBox(QStringLiteral("登录窗口只弹出一次，未关闭软件前不再弹出"), page),
            "signInOnce");
  left->addWidget(signInOnce_);
  // The pace of a shop add: the pause after each list page's answer.
  auto* pauseRow = new QHBoxLayout;
  pauseRow->addWidget(Named(new QLabel(QStringLiteral("店铺列表每页读完后停顿（毫秒）"), page),
                            "pagePauseCaption"));
  pagePause_ = Named(new QSpinBox(page), "pagePauseMs");
  // The range has to be set before the value: a new spin box ends at 99 and would cut a larger
  // default down to that.
  pagePause_->setRange(0, kMaxPagePauseMs);
  pagePause_->setSingleStep(100);
  pagePause_->setValue(AppSettings{}.pagePauseMs);
  pagePause_->setToolTip(
      QStringLiteral("每页停顿这么久再加上最多一半的随机时间；停顿太短有可能引起阿里锁定IP"));
  pauseRow->addWidget(pagePause_);
  pauseRow->addStretch(1);
  left->addLayout(pauseRow);

  auto* format = Named(new QGroupBox(QStringLiteral("数据包格式"), page), "分组框1");
  auto* formatBox = new QVBoxLayout(format);
  formatBa_ = Named(new QRadioButton(QStringLiteral("生成阿里巴巴商机助理数据包"), format),
                    "formatBusinessAssistant");
  formatCsv_ =
      Named(new QRadioButton(QStringLiteral("生成淘宝助理5.X数据"), format), "formatTaobaoCsv");
  // This group is separate from the hyperlink one, so a choice in one leaves the other alone.
  auto* formatGroup = new QButtonGroup(this);
  formatGroup->addButton(formatBa_);
  formatGroup->addButton(formatCsv_);
  formatCsv_->setChecked(true);
  auto* note =
      Named(new QLabel(QStringLiteral("淘宝助理5.X：CSV 数据包和同名图片文件夹，用淘宝助理导入；\n"
                                      "商机助理：阿里巴巴商机助理可以导入的数据包。"),
                       format),
            "formatNote");
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #555;"));
  formatBox->addWidget(formatCsv_);
  formatBox->addWidget(formatBa_);
  formatBox->addWidget(note);
  left->addWidget(format);
  left->addStretch(1);

  // Right column: the attribute-name mapping, which gives way to the pictures
  // below it (a column each keeps the tab short enough for a small screen).
  auto* mapGroup =
      Named(new QGroupBox(QStringLiteral("属性名匹配（1688属性名==淘宝属性名）"), page), "分组框3");
  auto* mapBox = new QGridLayout(mapGroup);
  mapping_ = Named(new QPlainTextEdit(mapGroup), "attributeMapping");
  mapping_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // It takes the height the column has to spare; its usual wish of a dozen
  // lines would make the tab scroll in a window of the designed size.
  mapping_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  // With the vertical policy Ignored the size hint no longer counts, so this minimum of four lines
  // is what keeps the box from shrinking away.
  mapping_->setMinimumHeight(mapping_->fontMetrics().lineSpacing() * 4);
  mapBox->addWidget(mapping_, 0, 0, 1, 2);
  mapBox->addWidget(
      Named(new QLabel(QStringLiteral("1688属性名"), mapGroup), "mappingSourceCaption"), 1, 0);
  source_ = Named(new QLineEdit(mapGroup), "mappingSource");
  mapBox->addWidget(source_, 1, 1);
  mapBox->addWidget(
      Named(new QLabel(QStringLiteral("淘宝属性名"), mapGroup), "mappingTargetCaption"), 2, 0);
  target_ = Named(new QLineEdit(mapGroup), "mappingTarget");
  mapBox->addWidget(target_, 2, 1);
  auto* add =
      Named(new QPushButton(QStringLiteral("添加一个新属性匹配"), mapGroup), "addMappingButton");
  mapBox->addWidget(add, 3, 0, 1, 2);

  auto* right = new QVBoxLayout;
  right->addWidget(mapGroup, 1);
  right->addWidget(BuildPicturesGroup(page));
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  auto* save = Named(new QPushButton(QStringLiteral("保存配置"), page), "saveSettingsButton");
  save->setMinimumHeight(30);
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch(1);
  saveRow->addWidget(save);
  // The long caption needs the page's whole width.
  grid->addWidget(autoConvert_, 1, 0, 1, 2);

  // The rules have a tab of their own; "保存配置" below the tabs saves both.
  // Both tabs scroll rather than hold the window bigger than a small screen.
  auto* rulesPage = Named(new QWidget, "rulesPage");
  auto* rulesBox = new QVBoxLayout(rulesPage);
  rulesBox->setContentsMargins(10, 8, 10, 8);
  rulesBox->addWidget(BuildRulesGroup(rulesPage));
  rulesBox->addStretch(1);
  tabs->addTab(Scrolling(rulesPage), QStringLiteral("规则"));
  // The save button was created as a child of page. Adding its row to the outer layout makes it a
  // child of this widget, so it stays in view below the tabs however far they are scrolled.
  outer->addLayout(saveRow);

  connect(save, &QPushButton::clicked, this, &SettingsPage::Save);
  connect(add, &QPushButton::clicked, this, &SettingsPage::AddMapping);
  autoConvert_->setToolTip(autoConvert_->text());
}

// Builds the rule fields row by row, then connects the previews, then runs them once. That order
// matters: both previews call ControlRules, which reads every rule control, so none may run before
// the last control exists.
QGroupBox* SettingsPage::BuildRulesGroup(QWidget* parent) {
  auto* group = Named(new QGroupBox(QStringLiteral("规则"), parent), "rulesGroup");
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Creates a text field and enters it in ruleEdits_ under its settings key. That entry is all a
  // new text rule needs on this page to be filled by ApplyToControls and read by ControlRules. The
  // width is counted in digit widths, so 8 is about eight digits, and 0 sets no limit.
  auto edit = [&](const char* key, const char* objectName, const QString& hint, int width) {
    auto* e = Named(new QLineEdit(group), objectName);
    e->setPlaceholderText(hint);
    if (width > 0) e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * width);
    ruleEdits_[key] = e;
    return e;
  };
  auto caption = [&](const QString& text, const char* objectName) {
    return Named(new QLabel(text, group), objectName);
  };
  // Lays out widgets from left to right in the order given; the stretch at the end keeps them
  // packed to the left when the window is wide.
  auto row = [](std::initializer_list<QWidget*> widgets) {
    auto* box = new QHBoxLayout;
    box->setSpacing(6);
    for (QWidget* w : widgets) {
      // A caption after a field names what follows it: room on its left says so.
      if (box->count() > 0 && qobject_cast<QLabel*>(w)) box->addSpacing(12);
      box->addWidget(w);
    }
    box->addStretch(1);
    return box;
  };

  // Price formula and its preview.
  priceRound_ = Named(new QComboBox(group), "priceRoundBox");
  // Each label is paired with its enumerator, and the item's data is the text PriceRoundingText
  // gives for it. Settings store that text and not the position, so labels may be reworded. The
  // first entry must stay the one without rounding, because ApplyToControls falls back to index 0.
  const std::pair<const char*, PriceRounding> roundings[] = {
      {"不取整（两位小数）", PriceRounding::None},
      {"向上取到 0.1 元", PriceRounding::Tenth},
      {"向上取到整元", PriceRounding::Yuan},
      {"向上取到 .90 结尾", PriceRounding::EndNine},
      {"向上取到 .99 结尾", PriceRounding::EndNineNine},
      {"向上取到 9 元结尾", PriceRounding::NineYuan},
  };
  for (const auto& [text, rounding] : roundings)
    priceRound_->addItem(QString::fromUtf8(text),
                         QString::fromUtf8(std::string(PriceRoundingText(rounding)).c_str()));
  pricePreview_ = Named(new QLabel(group), "pricePreviewLabel");
  pricePreview_->setStyleSheet(QStringLiteral("font-weight: bold;"));
  // Two rows: in one the preview ran off a window of the designed width.
  grid->addWidget(caption(QStringLiteral("价格"), "priceCaption"), 0, 0);
  grid->addLayout(row({caption(QStringLiteral("1688价 ×"), "priceMultiplyCaption"),
                       edit("price_multiply", "priceMultiplyEdit", QStringLiteral("1"), 8),
                       caption(QStringLiteral("+"), "priceAddCaption"),
                       edit("price_add", "priceAddEdit", QStringLiteral("0"), 8), priceRound_}),
                  0, 1);
  grid->addLayout(row({caption(QStringLiteral("不低于 1688价 ×"), "priceFloorCaption"),
                       edit("price_floor", "priceFloorEdit", QStringLiteral("1"), 8),
                       caption(QStringLiteral("预览："), "pricePreviewCaption"), pricePreview_}),
                  1, 1);

  // Title rules, in the order they are applied.
  auto* fillWords = Named(new QPushButton(QStringLiteral("填入广告法禁用词"), group),
                          "fillAdvertisingWordsButton");
  grid->addWidget(caption(QStringLiteral("标题去掉"), "titleRemoveCaption"), 2, 0);
  auto* removeRow = new QHBoxLayout;
  removeRow->setSpacing(6);
  removeRow->addWidget(edit("title_remove", "titleRemoveEdit", QStringLiteral("词|词|…"), 0), 1);
  removeRow->addWidget(fillWords);
  grid->addLayout(removeRow, 2, 1);
  grid->addWidget(caption(QStringLiteral("标题替换"), "titleReplaceCaption"), 3, 0);
  grid->addWidget(edit("title_replace", "titleReplaceEdit", QStringLiteral("旧==新|旧==新"), 0), 3,
                  1);
  grid->addWidget(caption(QStringLiteral("标题前缀"), "titlePrefixCaption"), 4, 0);
  // The limit is counted in bytes of the GBK encoding, where a Chinese character takes two: 60
  // bytes are 30 characters. UpdateTitlePreview counts the same way.
  titleCut_ =
      Named(new QCheckBox(QStringLiteral("标题截到 60 字节（30 个汉字）"), group), "titleCutBox");
  grid->addLayout(row({edit("title_prefix", "titlePrefixEdit", QString(), 16),
                       caption(QStringLiteral("后缀"), "titleSuffixCaption"),
                       edit("title_suffix", "titleSuffixEdit", QString(), 16), titleCut_}),
                  4, 1);
  // Any title can be tried: the rules are easiest to judge on one of the shop's own.
  titleExample_ = Named(new QLineEdit(QStringLiteral("示例标题"), group), "titleExampleEdit");
  titleExample_->setMinimumWidth(titleExample_->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                 24);
  titlePreview_ = Named(new QLabel(group), "titlePreviewLabel");
  titlePreview_->setStyleSheet(QStringLiteral("font-weight: bold;"));
  titlePreview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long title wraps rather than widen the page past the window.
  titlePreview_->setWordWrap(true);
  grid->addWidget(caption(QStringLiteral("标题预览"), "titlePreviewCaption"), 5, 0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  titleRow->addWidget(titleExample_, 2);
  titleRow->addWidget(titlePreview_, 3);
  grid->addLayout(titleRow, 5, 1);

  // Filters on the marketplace's values.
  grid->addWidget(caption(QStringLiteral("跳过宝贝"), "filterCaption"), 6, 0);
  grid->addLayout(row({caption(QStringLiteral("1688价低于"), "filterPriceMinCaption"),
                       edit("filter_price_min", "filterPriceMinEdit", QString(), 8),
                       caption(QStringLiteral("或高于"), "filterPriceMaxCaption"),
                       edit("filter_price_max", "filterPriceMaxEdit", QString(), 8),
                       caption(QStringLiteral("总库存少于"), "filterStockMinCaption"),
                       edit("filter_stock_min", "filterStockMinEdit", QString(), 8)}),
                  6, 1);
  grid->addWidget(caption(QStringLiteral("标题含有"), "filterWordsCaption"), 7, 0);
  grid->addWidget(edit("filter_words", "filterWordsEdit", QStringLiteral("词|词|…"), 0), 7, 1);

  // Stock listed.
  skipZeroStockSkus_ =
      Named(new QCheckBox(QStringLiteral("去掉库存为 0 的 SKU"), group), "skipZeroStockSkusBox");
  grid->addWidget(caption(QStringLiteral("库存"), "stockCaption"), 8, 0);
  grid->addLayout(row({caption(QStringLiteral("每个 SKU 最多"), "stockCapCaption"),
                       edit("stock_cap", "stockCapEdit", QString(), 8),
                       caption(QStringLiteral("固定为"), "stockFixedCaption"),
                       edit("stock_fixed", "stockFixedEdit", QString(), 8), skipZeroStockSkus_}),
                  8, 1);
  outerIdOffer_ =
      Named(new QCheckBox(QStringLiteral("商家编码写入1688货号"), group), "outerIdOfferBox");
  outerIdOffer_->setToolTip(QStringLiteral(
      "淘宝助理数据包的商家编码填 1688 货号，便于对照货源；商机助理数据包没有这一栏"));
  grid->addWidget(caption(QStringLiteral("商家编码"), "outerIdCaption"), 9, 0);
  grid->addWidget(outerIdOffer_, 9, 1);
  auto* note = Named(
      new QLabel(QStringLiteral(
                     "留空的规则不起作用；列表用“|”分隔。跳过的宝贝留在列表中，状态为“已跳过”。"),
                 group),
      "rulesNote");
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #555;"));
  grid->addWidget(note, 10, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  // The keys must be ones that edit has registered above. Indexing with any other would insert a
  // null field, which ControlRules would then dereference.
  for (const char* key : {"price_multiply", "price_add", "price_floor"})
    connect(ruleEdits_[key], &QLineEdit::textChanged, this, &SettingsPage::UpdatePricePreview);
  // Connected only now because adding the first item moves the index from -1 to 0 and emits this
  // signal, at a time when the check boxes that ControlRules reads did not exist yet.
  connect(priceRound_, &QComboBox::currentIndexChanged, this, &SettingsPage::UpdatePricePreview);
  for (const char* key : {"title_remove", "title_replace", "title_prefix", "title_suffix"})
    connect(ruleEdits_[key], &QLineEdit::textChanged, this, &SettingsPage::UpdateTitlePreview);
  connect(titleExample_, &QLineEdit::textChanged, this, &SettingsPage::UpdateTitlePreview);
  connect(titleCut_, &QCheckBox::toggled, this, &SettingsPage::UpdateTitlePreview);
  connect(fillWords, &QPushButton::clicked, this, [this] {
    // Added to what the user has, never in place of it.
    QLineEdit* words = ruleEdits_["title_remove"];
    // Whole entries are compared, so a word that is merely part of a longer entry is still added.
    // With "a|b" in the field and "b|c" to fill in, the result is "a|b|c", and a second click
    // changes nothing.
    QString text = words->text().trimmed();
    for (const QString& word : QString::fromUtf8(kAdvertisingLawWords.data(),
                                                 static_cast<int>(kAdvertisingLawWords.size()))
                                   .split(QLatin1Char('|')))
      if (!text.split(QLatin1Char('|')).contains(word))
        text += (text.isEmpty() ? QString() : QStringLiteral("|")) + word;
    // The field is written once, after the loop, so the title preview is recomputed once and not
    // for each word.
    words->setText(text);
  });
  // The signals report only later changes, so the first preview texts are set by hand.
  UpdatePricePreview();
  UpdateTitlePreview();
  return group;
}

// Builds the picture options. Just three members of the picture settings have a control here;
// ApplyToControls keeps the loaded structure in loadedPictures_ so that ControlSettings can carry
// over whatever else it holds.
QGroupBox* SettingsPage::BuildPicturesGroup(QWidget* parent) {
  auto* group = Named(new QGroupBox(QStringLiteral("图片"), parent), "picturesGroup");
  auto* box = new QVBoxLayout(group);
  pictureConvert_ =
      Named(new QCheckBox(QStringLiteral("WebP、BMP 等转为 JPEG"), group), "pictureConvertBox");
  pictureConvert_->setToolTip(QStringLiteral("助理只认 JPEG、PNG、GIF 图片"));
  pictureSquare_ =
      Named(new QCheckBox(QStringLiteral("主图补白成正方形（不裁剪）"), group), "pictureSquareBox");
  pictureMinSide_ = Named(new QSpinBox(group), "pictureMinSideBox");
  pictureMinSide_->setRange(0, kMaxPictureSide);
  pictureMinSide_->setSingleStep(100);
  pictureMinSide_->setSuffix(QStringLiteral(" 像素"));
  // A spin box shows its special text at the minimum of its range, so 0 reads as "不放大". Raising
  // the lower bound would attach that text to a real side length.
  pictureMinSide_->setSpecialValueText(QStringLiteral("不放大"));
  pictureConvert_->setChecked(PictureSettings{}.convert);
  auto* sideRow = new QHBoxLayout;
  sideRow->addWidget(
      Named(new QLabel(QStringLiteral("主图最小边长"), group), "pictureMinSideCaption"));
  pictureMinSide_->setToolTip(QStringLiteral("主图边长不足时放大到这个边长"));
  sideRow->addWidget(pictureMinSide_);
  sideRow->addStretch(1);
  auto* note = Named(
      new QLabel(QStringLiteral("淘宝主图建议 800 像素以上的正方形；超过 3 MB 的图片自动压缩；"
                                "SKU 和描述图片不补白。"),
                 group),
      "picturesNote");
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #555;"));
  box->addWidget(pictureConvert_);
  box->addWidget(pictureSquare_);
  box->addLayout(sideRow);
  box->addWidget(note);
  return group;
}

// Turns the controls into key and text pairs and lets SellerRulesFromValues interpret them, so the
// previews and Save work from the same rules. An unchecked box gives an empty text.
SellerRules SettingsPage::ControlRules() const {
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& [key, e] : ruleEdits_) values.emplace_back(key, ToStd(e->text()));
  values.emplace_back("price_round", ToStd(priceRound_->currentData().toString()));
  values.emplace_back("title_cut", titleCut_->isChecked() ? "1" : "");
  values.emplace_back("skip_zero_stock_skus", skipZeroStockSkus_->isChecked() ? "1" : "");
  // Unlike the other check boxes, this one stands for a named choice, so its value is a word and
  // not "1".
  values.emplace_back("outer_id", outerIdOffer_->isChecked() ? "offer" : "");
  return SellerRulesFromValues(values);
}

// Runs a fixed price of 10.00 through ApplyPriceFormula with the rules as they stand in the
// controls.
void SettingsPage::UpdatePricePreview() {
  const std::string example = "10.00";
  pricePreview_->setText(FromStd(example + " → " + ApplyPriceFormula(ControlRules(), example)));
}

// Applies the title rules to the example title and adds the length of the result in GBK bytes, the
// unit of the cut. If the rules leave "示例标题" as it is, its four characters show as 8 bytes.
void SettingsPage::UpdateTitlePreview() {
  const std::string title = ApplyTitleRules(ControlRules(), ToStd(titleExample_->text()));
  titlePreview_->setText(
      QStringLiteral("→ %1（%2 字节）").arg(FromStd(title)).arg(Utf8ToGbk(title).size()));
}

// Fills the controls from s, the counterpart of ControlSettings: a setting added to one needs its
// line in the other, or it is lost between loading and saving.
void SettingsPage::ApplyToControls(const AppSettings& s) {
  download_->setChecked(s.downloadDescriptionImages);
  autoConvert_->setChecked(s.autoConvertSalesProps);
  // Checking one button unchecks the others through their group, and a change of linkReplace_
  // switches the address field on or off by its signal.
  switch (s.hyperlinkMode) {
    case HyperlinkMode::Keep:
      linkKeep_->setChecked(true);
      break;
    case HyperlinkMode::Remove:
      linkRemove_->setChecked(true);
      break;
    case HyperlinkMode::Replace:
      linkReplace_->setChecked(true);
      break;
  }
  // Filled in whatever the mode is. ControlSettings reads it back just as unconditionally, so an
  // address that is not in use is still passed to SaveAppSettings.
  replacement_->setText(FromStd(s.hyperlinkReplacement));
  // The edit box keeps plain line breaks; CR LF is the stored form.
  mapping_->setPlainText(FromStd(ReplaceAll(s.attributeMapping, "\r\n", "\n")));
  (s.packageFormat == PackageFormat::BusinessAssistant ? formatBa_ : formatCsv_)->setChecked(true);
  // A key without a text field is skipped here; the rounding box and the check boxes are set from
  // s.rules below.
  for (const auto& [key, value] : SellerRulesValues(s.rules)) {
    if (auto it = ruleEdits_.find(key); it != ruleEdits_.end()) it->second->setText(FromStd(value));
  }
  // findData answers -1 when no item carries the text; the maximum with 0 then selects the first
  // entry, no rounding, instead of leaving the box blank.
  priceRound_->setCurrentIndex(std::max(
      0, priceRound_->findData(FromStd(std::string(PriceRoundingText(s.rules.priceRound))))));
  titleCut_->setChecked(s.rules.titleCut);
  skipZeroStockSkus_->setChecked(s.rules.skipZeroStockSkus);
  outerIdOffer_->setChecked(s.rules.outerIdOffer);
  // The spin box clamps to its range, so a loaded value above kMaxPagePauseMs shows as that
  // maximum and is saved as such.
  pagePause_->setValue(s.pagePauseMs);
  // The setters above trigger the previews while the rules are only partly loaded; these calls run
  // with all of them in place.
  UpdatePricePreview();
  UpdateTitlePreview();
  loadedPictures_ = s.pictures;
  pictureConvert_->setChecked(s.pictures.convert);
  pictureSquare_->setChecked(s.pictures.square);
  pictureMinSide_->setValue(s.pictures.minSide);
}

// Remembers the path for Save before reading. packageFormat_ is taken from the loaded settings,
// and clicking a format button does not touch it; only Save moves it on.
void SettingsPage::Load(const std::filesystem::path& file) {
  file_ = file;
  AppSettings s = LoadAppSettings(file);
  ApplyToControls(s);
  packageFormat_ = s.packageFormat;
}

// Starts from default settings and not from the loaded file, so a member that has no line here
// goes back to its default on the next save.
AppSettings SettingsPage::ControlSettings() const {
  AppSettings s;
  s.downloadDescriptionImages = download_->isChecked();
  s.autoConvertSalesProps = autoConvert_->isChecked();
  s.hyperlinkMode = linkKeep_->isChecked()     ? HyperlinkMode::Keep
                    : linkRemove_->isChecked() ? HyperlinkMode::Remove
                                               : HyperlinkMode::Replace;
  s.hyperlinkReplacement = ToStd(replacement_->text());
  // Undoes the conversion made on loading: the edit box separates lines with a bare LF, so "a==b"
  // and "c==d" on two lines are stored with CR LF between them.
  s.attributeMapping = ReplaceAll(ToStd(mapping_->toPlainText()), "\n", "\r\n");
  s.packageFormat =
      BusinessAssistantSelected() ? PackageFormat::BusinessAssistant : PackageFormat::TaobaoCsv;
  s.rules = ControlRules();
  s.pagePauseMs = pagePause_->value();
  // The loaded structure is copied first and the three members with a control are then
  // overwritten. The other way round, the loaded values would replace the user's choices.
  s.pictures = loadedPictures_;
  s.pictures.convert = pictureConvert_->isChecked();
  s.pictures.square = pictureSquare_->isChecked();
  s.pictures.minSide = pictureMinSide_->value();
  return s;
}

bool SettingsPage::BusinessAssistantSelected() const { return formatBa_->isChecked(); }

// Collects the controls once and writes them to the file given to Load. The user gets a message
// for each of the three results, and the controls keep their contents in all of them.
void SettingsPage::Save() {
  AppSettings s = ControlSettings();
  switch (SaveAppSettings(file_, s)) {
    // A replacement mode without an address ends here, with packageFormat_ still at its former
    // value.
    case SaveSettingsResult::MissingReplacementLink:
      ShowMessage(this, QStringLiteral("请填写待替换链接！"));
      return;
    case SaveSettingsResult::WriteFailed:
      // The chosen format takes effect on this page even though the file could not be written; the
      // message tells the user that the settings were not stored.
      packageFormat_ = s.packageFormat;
      ShowMessage(this,
                  QStringLiteral("配置没有保存：无法写入文件 %1")
                      .arg(QString::fromStdString(file_.string())),
                  QStringLiteral("提示"));
      return;
    case SaveSettingsResult::Saved:
      packageFormat_ = s.packageFormat;
      ShowMessage(this, QStringLiteral("已经保存！"), QStringLiteral("提示"));
      return;
  }
}

// Appends one pair to the mapping box, source name first as the group's title shows. It changes
// only the text on the page; the file follows with Save.
void SettingsPage::AddMapping() {
  if (source_->text().isEmpty() || target_->text().isEmpty()) {
    ShowMessage(this, QStringLiteral("上下属性名不能为空"), QStringLiteral("提示"));
    return;
  }
  QString text = mapping_->toPlainText();
  // The line break at the end lets the next added pair start on a line of its own.
  text += source_->text() + QStringLiteral("==") + target_->text() + QStringLiteral("\n");
  mapping_->setPlainText(text);
  // Replacing the whole text puts the cursor back at the start; moving it to the end scrolls the
  // new pair into view.
  mapping_->moveCursor(QTextCursor::End);
  // The fields are emptied only after a successful add, so a half-filled pair that was refused can
  // be completed.
  source_->clear();
  target_->clear();
}

}  // namespace plexomar::ui
