/*
 * Compares the remembered items with their source and writes an update package for those that
 * changed. StartCheck runs a check-only GenerationRun that fills readings_; its end reaches
 * ChecksDone, which compares, saves, reports and starts a second run for the changed items still
 * on sale. phase_ goes from Idle to Check to Update and back, and tells RunEnded which of the two
 * runs has ended. The runs talk to the page through Host, which queues each call onto the page's
 * thread, so the widgets and phase_ are touched only there.
 */
#include "gui/source_watch_page.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <mutex>
#include <set>

#include "generate/package_location.h"
#include "generate/source_store.h"
#include "gui/ui_seams.h"
#include "model/settings_store.h"
#include "model/table_file.h"
#include "model/watch_settings.h"
#include "web/text_utils.h"

namespace plexomar::ui {
namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// Zero or a negative value stands for a time not known and shows as a dash, not as a date in 1970.
QString TimeText(std::int64_t seconds) {
  return seconds > 0
             ? QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
             : QStringLiteral("—");
}

QTableWidget* Table(const QStringList& headers, const char* name, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(QString::fromUtf8(name));
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  table->setWordWrap(false);
  // Columns are as wide as what they show (Fill), so times and prices are
  // read whole; the last one takes the room that is left.
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

// Replaces the whole content; the table owns the new cells and deletes those they replace. A row
// shorter than the table leaves its last cells without an item, so code that reads a cell back
// needs rows long enough to reach it.
void Fill(QTableWidget* table, const std::vector<std::vector<std::string>>& rows) {
  table->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < table->rowCount(); ++r)
    for (int c = 0; c < table->columnCount() && c < static_cast<int>(rows[r].size()); ++c)
      table->setItem(r, c, new QTableWidgetItem(FromStd(rows[r][c])));
  // A long title or old value must not push the columns after it out of sight;
  // an empty table keeps even widths rather than its captions' own.
  if (rows.empty()) return;
  // The cap is 28 digits wide in the table's own font, so it follows the font size: with digits 7
  // pixels wide it is 196 pixels.
  const int cap = table->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 28;
  // The last column is left out because it stretches over the remaining room.
  for (int c = 0; c + 1 < table->columnCount(); ++c) {
    table->resizeColumnToContents(c);
    if (table->columnWidth(c) > cap) table->setColumnWidth(c, cap);
  }
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  return button;
}

}  // namespace

// The page's side of its runs: rows in memory, and what the window must see
// (progress, the end, a verification page) queued onto the page's thread.
class SourceWatchPage::Host final : public RunHost {
 public:
  // The rows and settings are copies taken when the run starts, so edits on the settings page do
  // not reach a run under way and the run never reads the controls itself.
  Host(SourceWatchPage* page, std::vector<ItemRow> rows, AppSettings settings, std::string path)
      : page_(page),
        rows_(std::move(rows)),
        settings_(std::move(settings)),
        path_(std::move(path)) {}
  void AppendProgress(const std::string&) override {}
  AppSettings LiveSettings() override { return settings_; }
  // An index outside the rows gives an empty row rather than an access past the end.
  ItemRow ReadRow(int index) override {
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index] : ItemRow{};
  }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
  // The mutex is recursive, so fn may call Exclusive again on the same thread without blocking
  // itself.
  void Exclusive(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    fn();
  }
  int RowCount() override { return static_cast<int>(rows_.size()); }
  std::string PackagePathText() override { return path_; }
  void ShowProgress(int finished, int total) override {
    Post([finished, total](SourceWatchPage& page) {
      page.progress_->setMaximum(total);
      page.progress_->setValue(finished);
    });
  }
  void RunEnded(const RunTotals& totals) override {
    Post([totals](SourceWatchPage& page) { page.RunEnded(totals); });
  }
  // Without the window's verification browser here, the check ends with
  // what it read; a run in the collection page passes the check.
  void PageBlocked(const std::string&, int /*handOffs*/) override {
    // The flag only adds a remark to the status text; the run still ends through RunEnded, so what
    // was read before the block is compared as usual. run_ may already be gone when the queued
    // call arrives.
    Post([](SourceWatchPage& page) {
      page.blocked_ = true;
      if (page.run_) page.run_->EndAtBlock();
    });
  }

 private:
  // fn runs later from the page's event loop, so it must capture by value. The queue also means
  // that RunEnded is not called from inside the run, which lets ChecksDone destroy that run and
  // start the next one.
  template <typename Fn>
  void Post(Fn fn) {
    QMetaObject::invokeMethod(
        page_.data(),
        [page = page_, fn] {
          // QPointer turns null when the page is destroyed, so a late call does nothing.
          if (page) fn(*page);
        },
        Qt::QueuedConnection);
  }

  QPointer<SourceWatchPage> page_;
  std::recursive_mutex mutex_;
  std::vector<ItemRow> rows_;
  AppSettings settings_;
  std::string path_;
};

SourceWatchPage::SourceWatchPage(InstallSettings install, std::function<AppSettings()> settings,
                                 QWidget* parent)
    : QWidget(parent), install_(std::move(install)), settings_(std::move(settings)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(8, 6, 8, 6);
  items_ = Table({QStringLiteral("1688货号"), QStringLiteral("标题"), QStringLiteral("价格"),
                  QStringLiteral("库存"), QStringLiteral("上次检查"), QStringLiteral("上次变化")},
                 "watchedItems", this);
  box->addWidget(items_, 3);

  auto* actions = new QHBoxLayout;
  check_ = Button(QStringLiteral("检查变化"), "checkSourceButton", this);
  stop_ = Button(QStringLiteral("停止"), "stopCheckButton", this);
  remove_ = Button(QStringLiteral("不再监控"), "unwatchButton", this);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("checkProgress"));
  progress_->setValue(0);
  autoHours_ = new QSpinBox(this);
  autoHours_->setObjectName(QStringLiteral("autoCheckHours"));
  autoHours_->setRange(0, 168);
  // The special text replaces prefix, number and suffix at the minimum, so 0 reads as "不自动检查" and
  // 6 as "每 6 小时".
  autoHours_->setSpecialValueText(QStringLiteral("不自动检查"));
  autoHours_->setSuffix(QStringLiteral(" 小时"));
  autoHours_->setPrefix(QStringLiteral("每 "));
  for (QWidget* w : std::initializer_list<QWidget*>{check_, stop_, progress_, remove_})
    actions->addWidget(w);
  actions->addWidget(new QLabel(QStringLiteral("自动检查："), this));
  actions->addWidget(autoHours_);
  box->addLayout(actions);

  auto* changesBar = new QHBoxLayout;
  filter_ = new QComboBox(this);
  filter_->setObjectName(QStringLiteral("changeKindFilter"));
  filter_->addItem(QStringLiteral("全部变化"));
  // The entries use the same names as the kind column of the change table, because ApplyFilter
  // compares the texts.
  for (SourceChangeKind kind : kSourceChangeKinds)
    filter_->addItem(FromStd(std::string(SourceChangeKindName(kind))));
  openReport_ = Button(QStringLiteral("打开报告"), "openReportButton", this);
  openPackageFolder_ =
      Button(QStringLiteral("打开更新数据包所在文件夹"), "openUpdateFolderButton", this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("checkStatus"));
  changesBar->addWidget(filter_);
  changesBar->addWidget(status_, 1);
  changesBar->addWidget(openReport_);
  changesBar->addWidget(openPackageFolder_);
  box->addLayout(changesBar);
  changeTable_ = Table({QStringLiteral("1688货号"), QStringLiteral("标题"), QStringLiteral("变化"),
                        QStringLiteral("原来"), QStringLiteral("现在"), QStringLiteral("地址")},
                       "changesTable", this);
  box->addWidget(changeTable_, 2);

  autoTimer_ = new QTimer(this);
  connect(autoTimer_, &QTimer::timeout, this, [this] {
    if (!Checking()) StartCheck();
  });
  connect(check_, &QPushButton::clicked, this, &SourceWatchPage::StartCheck);
  connect(stop_, &QPushButton::clicked, this, &SourceWatchPage::StopCheck);
  connect(remove_, &QPushButton::clicked, this, &SourceWatchPage::RemoveSelected);
  // Connected after the entries are added and changeTable_ exists: adding the first entry already
  // changes the current index, and ApplyFilter reads that table.
  connect(filter_, &QComboBox::currentIndexChanged, this, &SourceWatchPage::ApplyFilter);
  connect(openReport_, &QPushButton::clicked, this,
          [this] { Seams().openUrl(QUrl::fromLocalFile(reportPath_)); });
  connect(openPackageFolder_, &QPushButton::clicked, this,
          [this] { Seams().openUrl(QUrl::fromLocalFile(QFileInfo(packagePath_).absolutePath())); });
  // The stored value is set before the signal is connected, so opening the page does not write the
  // settings file again; the timer is therefore started by hand.
  autoHours_->setValue(LoadWatchSettings(SettingsFilePath()).autoCheckHours);
  SetAutoCheck(autoHours_->value());
  connect(autoHours_, &QSpinBox::valueChanged, this, [this](int hours) {
    // Loaded afresh before the change, so the other watch settings in the file keep their current
    // values.
    WatchSettings watch = LoadWatchSettings(SettingsFilePath());
    watch.autoCheckHours = hours;
    SaveWatchSettings(SettingsFilePath(), watch);
    SetAutoCheck(hours);
  });
  stop_->setEnabled(false);
  openReport_->setEnabled(false);
  openPackageFolder_->setEnabled(false);
  Reload();
}

// The explicit reset matters for readings_ too: it is declared after run_, so member destruction
// alone would free it first while the check's workers still hold a pointer to it.
SourceWatchPage::~SourceWatchPage() {
  if (run_) run_->StopRun();
  run_.reset();  // waits for its workers, which still talk to the host
}

// Each change starts a full interval anew, so the first automatic check comes that many hours
// later, not at once. A tick during a check is skipped, not made up for. The largest value, 168
// hours, is 604,800,000 milliseconds and fits the timer's int.
void SourceWatchPage::SetAutoCheck(int hours) {
  autoTimer_->stop();
  if (hours > 0) autoTimer_->start(std::chrono::hours(hours));
}

void SourceWatchPage::SetStatus(const QString& text) { status_->setText(text); }

// Rebuilds remembered_ and the table together. A store that cannot be opened gives an empty list,
// which also disables the check button; its note goes to the status line. An unknown stock stays
// blank, so it cannot be taken for 0.
void SourceWatchPage::Reload() {
  SourceStore::Opened opened = SourceStore::Open(SourceStore::DefaultPath());
  if (!opened.note.empty()) SetStatus(FromStd(opened.note));
  remembered_ = opened.store ? opened.store->Load() : std::vector<SourceSnapshot>{};
  std::vector<std::vector<std::string>> rows;
  for (const SourceSnapshot& s : remembered_) {
    const auto stock = SourceStock(s);
    rows.push_back({s.offerId, s.title, s.gone ? "已下架" : s.price,
                    stock ? std::to_string(*stock) : "", TimeText(s.checkedAt).toStdString(),
                    TimeText(s.changedAt).toStdString()});
  }
  Fill(items_, rows);
  // Sized again without the cap of Fill, so that the item number is readable in full.
  items_->resizeColumnToContents(0);
  check_->setEnabled(!remembered_.empty() && !Checking());
}

void SourceWatchPage::StartRun(std::vector<ItemRow> rows, const std::string& packagePath,
                               bool check) {
  // The old run goes first, since it holds a reference to the host that the next line replaces.
  run_.reset();
  host_ = std::make_unique<Host>(this, std::move(rows), settings_(), packagePath);
  if (check) {
    // The run keeps this bare pointer, so readings_ must stay in place until the run is destroyed.
    SourceReadings* readings = readings_.get();
    run_ = std::make_unique<GenerationRun>(
        *host_, install_,
        GenerationRun::ItemStart([readings](ItemContext& ctx) { return readings->ReadItem(ctx); }));
    run_->SetCheckOnly(true);
  } else {
    run_ = std::make_unique<GenerationRun>(*host_, install_);
    run_->SetSourceStore(SourceStore::DefaultPath());
  }
  progress_->setValue(0);
  // A refused start sends no RunEnded, so the phase and buttons are put back here.
  if (run_->StartRun() != GenerationRun::StartResult::Started) {
    phase_ = Phase::Idle;
    SetStatus(QStringLiteral("无法开始：请看“下载配置”中的规则和保存位置"));
    check_->setEnabled(true);
    stop_->setEnabled(false);
  }
}

void SourceWatchPage::StartCheck() {
  if (Checking()) return;
  // The list is read again so the check covers what the store holds now. It then serves as the
  // baseline for ChecksDone and must stay unchanged until the comparison.
  Reload();
  if (remembered_.empty()) {
    SetStatus(QStringLiteral("没有要检查的宝贝（生成过的宝贝才会被记住）"));
    return;
  }
  phase_ = Phase::Check;
  readings_ = std::make_unique<SourceReadings>();
  blocked_ = false;
  check_->setEnabled(false);
  stop_->setEnabled(true);
  std::vector<ItemRow> rows;
  for (const SourceSnapshot& s : remembered_)
    rows.push_back({s.title, s.price, s.address, s.offerId});
  // Set before StartRun, whose message about a refused start must be the one that remains.
  SetStatus(QStringLiteral("正在检查 %1 个宝贝…").arg(remembered_.size()));
  StartRun(std::move(rows), "", true);
}

void SourceWatchPage::StopCheck() {
  if (!Checking()) return;
  if (run_) run_->StopRun();
  // With the phase at Idle, a RunEnded still in the queue matches neither branch and is ignored. A
  // stopped check therefore never reaches ChecksDone, and CheckEnded is sent from here instead.
  phase_ = Phase::Idle;
  SetStatus(QStringLiteral("已停止；记录未改动"));
  check_->setEnabled(true);
  stop_->setEnabled(false);
  emit CheckEnded();
}

// The end of a check leads on to ChecksDone; only the end of the update phase returns the page to
// Idle and announces CheckEnded.
void SourceWatchPage::RunEnded(const RunTotals& totals) {
  if (phase_ == Phase::Update) {
    if (totals.packageWritten) packagePath_ = FromStd(totals.packagePath);
    openPackageFolder_->setEnabled(totals.packageWritten);
    phase_ = Phase::Idle;
    check_->setEnabled(true);
    stop_->setEnabled(false);
    Reload();
    emit CheckEnded();
    return;
  }
  if (phase_ == Phase::Check) ChecksDone();
}

void SourceWatchPage::ChecksDone() {
  const AppSettings settings = settings_();
  // One time is used for the comparison, the report's name and the package's name, so the three
  // belong together.
  const std::int64_t now = std::stoll(UnixTimestamp(true));
  // The comparison needs the old snapshots, so it comes before the save. The updated ones are
  // saved even when nothing changed.
  const SourceComparison comparison =
      CompareReadings(remembered_, readings_->Take(), settings.rules,
                      LoadWatchSettings(SettingsFilePath()).stockChangePercent, now);
  changes_ = comparison.changes;
  ShowChanges();
  if (SourceStore::Opened opened = SourceStore::Open(SourceStore::DefaultPath()); opened.store)
    opened.store->Save(comparison.updated);
  if (!changes_.empty()) {
    const std::filesystem::path report = DefaultSourceReportPath(now);
    std::error_code ec;
    std::filesystem::create_directories(report.parent_path(), ec);
    if (WriteTableFile(report, SourceReportHeader(), SourceReportRows(changes_)))
      reportPath_ = FromStd(Utf8Of(report));
  }
  openReport_->setEnabled(!changes_.empty() && !reportPath_.isEmpty());
  // The first number is the sum of the outcomes: 7 read, 2 gone and 1 failed give 10 checked.
  QString text = QStringLiteral("检查 %1 个：下架 %2 个，无法读取 %3 个；变化 %4 处")
                     .arg(comparison.read + comparison.gone + comparison.failed)
                     .arg(comparison.gone)
                     .arg(comparison.failed)
                     .arg(changes_.size());
  if (blocked_) text += QStringLiteral("（遇到阿里验证页面，其余未检查）");
  SetStatus(text);
  if (comparison.changedOnSale.empty()) {
    // With nothing to write, the check ends by the same path as an update run. The phase must
    // change first: still in Check, RunEnded would call ChecksDone again without end.
    phase_ = Phase::Update;
    return RunEnded({});
  }
  // The changed items still on sale, written as a run writes them now.
  const std::set<std::string> changed(comparison.changedOnSale.begin(),
                                      comparison.changedOnSale.end());
  // The rows keep the order of remembered_ and carry its title and price from before the check.
  std::vector<ItemRow> rows;
  for (const SourceSnapshot& s : remembered_)
    if (changed.count(s.offerId)) rows.push_back({s.title, s.price, s.address, s.offerId});
  // Set before the start, because StartRun puts it back to Idle when the run is refused.
  phase_ = Phase::Update;
  StartRun(std::move(rows), DefaultPackagePath(settings.packageFormat, now), false);
}

void SourceWatchPage::ShowChanges() {
  Fill(changeTable_, SourceReportRows(changes_));
  // Rows that were there before keep their hidden state, so the filter has to be applied again to
  // the new content.
  ApplyFilter();
}

void SourceWatchPage::ApplyFilter() {
  // The first entry means all kinds and becomes an empty text, which hides nothing.
  const QString kind = filter_->currentIndex() == 0 ? QString() : filter_->currentText();
  for (int r = 0; r < changeTable_->rowCount(); ++r)
    changeTable_->setRowHidden(r, !kind.isEmpty() && changeTable_->item(r, 2)->text() != kind);
}

void SourceWatchPage::RemoveSelected() {
  std::vector<std::string> ids;
  for (const QModelIndex& index : items_->selectionModel()->selectedRows())
    ids.push_back(items_->item(index.row(), 0)->text().toStdString());
  // Refused during a check or an update run, because the Reload below would replace the baseline
  // the readings are compared with.
  if (ids.empty() || Checking()) return;
  if (SourceStore::Opened opened = SourceStore::Open(SourceStore::DefaultPath()); opened.store)
    opened.store->Remove(ids);
  Reload();
}

}  // namespace plexomar::ui
