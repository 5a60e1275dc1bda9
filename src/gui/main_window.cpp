#include "gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/address_box.h"
#include "gui/aux_windows.h"
#include "gui/banner_panel.h"
#include "gui/browser_engine.h"
#include "gui/collection_page.h"
#include "gui/item_list_model.h"
#include "gui/kept_list.h"
#include "gui/kept_window.h"
#include "gui/list_columns.h"
#include "gui/pictures.h"
#include "gui/run_progress.h"
#include "gui/screen_fit.h"
#include "gui/settings_page.h"
#include "gui/sign_in_browser.h"
#include "gui/source_watch_page.h"
#include "gui/top_bar.h"
#include "model/program_folder.h"
#include "model/settings_store.h"

static void InitPageResources() { Q_INIT_RESOURCE(pages); }

namespace plexomar::ui {
namespace {

// The size the window was designed for: its default and its smallest size,
// unless the screen is smaller.
constexpr QSize kDesignedSize(703, 625);
// The page area reaches down to this distance above the status bar.
constexpr int kPagesBottomGap = 4;

struct BarItem {
  const char* caption;
  const char* bannerText;
  int page;
  CollectionMode mode;
  const char* label;
  const char* hint;
  int glyph;  // of its icon and banner (pictures.h)
};

// Index i + 1 is the navigation item; the last one (退出系统) has no page.
const BarItem kBarItems[] = {
    {"开始页面", "", 0, CollectionMode::None, nullptr, nullptr, 1},
    {"单个采集", "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", 1,
     CollectionMode::Item, "宝贝地址：", "请输入宝贝地址", 2},
    {"列表采集", "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集", 1,
     CollectionMode::List, "列表地址：", "请输入列表地址", 3},
    {"店铺采集", "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集", 1,
     CollectionMode::Shop, "店铺地址：", "请输入店铺地址", 4},
    {"下载配置", "可以对采集的一些信息进行设置", 2, CollectionMode::None, nullptr, nullptr, 5},
    {"货源监控", "已生成的宝贝在 1688 的价格、库存和上下架，有变化的生成更新数据包", 4,
     CollectionMode::None, nullptr, nullptr, 8},
    {"使用帮助", "", 3, CollectionMode::None, nullptr, nullptr, 6},
    {"退出系统", "", -1, CollectionMode::None, nullptr, nullptr, 7},
};
constexpr int kBarItemCount = static_cast<int>(std::size(kBarItems));

QString HintOf(CollectionMode mode) {
  for (const auto& item : kBarItems)
    if (item.hint && item.mode == mode) return QString::fromUtf8(item.hint);
  return {};
}

// A page showing either a configured address in a web view (created when the
// page is first shown, so the browser engine is loaded only when needed) or a
// bundled page.
class WebPage : public QWidget {
 public:
  WebPage(const std::string& address, const QString& bundled, const QString& name, QWidget* parent)
      : QWidget(parent), address_(QString::fromStdString(address)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    if (address_.isEmpty()) {
      auto* browser = new QTextBrowser(this);
      browser->setObjectName(name);
      browser->setOpenExternalLinks(true);
      browser->setSource(QUrl(bundled));
      layout_->addWidget(browser);
    }
    name_ = name;
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    if (address_.isEmpty() || view_) return;
    browser::BrowserModule* engine = BrowserEngine();
    if (!engine) {
      view_ = new QLabel(QStringLiteral("浏览器组件无法加载：") + BrowserEngineError(), this);
      layout_->addWidget(view_);
      return;
    }
    const browser::PageView page = engine->NewPageView(this, {});
    view_ = page.widget;
    view_->setObjectName(name_);
    layout_->addWidget(view_);
    page.load(QUrl::fromUserInput(address_));
  }

 private:
  QString address_;
  QString name_;
  QVBoxLayout* layout_;
  QWidget* view_ = nullptr;
};

}  // namespace

MainWindow::MainWindow(const InstallSettings& install, QWidget* parent)
    : QMainWindow(parent), install_(install) {
  InitPageResources();
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Plexomar V2.19"));
  setWindowIcon(ProgramIcon());
  // Closing the window only hides it; the exit confirmation ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralArea"));
  setCentralWidget(central);
  setMinimumSize(kDesignedSize);
  resize(kDesignedSize);

  // The bar, the banner and the pages keep their designed places (the bar's
  // host reaches past the right edge, the pages hide their frame under the
  // edges); LayOutCentral stretches them with the window.
  barHost_ = new QLabel(central);
  barHost_->setObjectName(QStringLiteral("navigationBarHost"));
  banner_ = new BannerPanel(central);
  pages_ = new QTabWidget(central);
  pages_->setObjectName(QStringLiteral("pageTabs"));
  pages_->setDocumentMode(true);
  central->installEventFilter(this);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusBar"));
  auto* version = new QLabel(QStringLiteral("版本号：V2.19"), status);
  version->setObjectName(QStringLiteral("versionLabel"));
  status->addWidget(version);
  progress_ = new RunProgress(status);
  status->addPermanentWidget(progress_);
  setStatusBar(status);

  BuildBar();
  BuildPages();
  systemMenu_ = new QMenu(QStringLiteral("trayMenu"), this);
  systemMenu_->setObjectName(QStringLiteral("trayMenu"));
  auto* exit = systemMenu_->addAction(QStringLiteral("退出程序"));
  connect(exit, &QAction::triggered, this, &MainWindow::ConfirmAndExit);
  // The skin's start-up colours (hue, saturation, brightness).
  setPalette(SkinPalette(180, -14, 10));

  settings_->Load(SettingsFilePath());
  pages_->tabBar()->hide();
  pages_->setCurrentIndex(0);
  bar_->SetCurrentItem(1);
  keptList_ = new KeptList(collection_->model(), this);
  connect(keptList_, &KeptList::Failed, collection_,
          [this](const QString& why) { collection_->AppendLog(why + QStringLiteral("\r\n")); });
  const QString windowFile = QString::fromStdString((OptionsFolder() / "window.ini").string());
  new ListColumns(collection_->listView(), windowFile);
  keptWindow_ = new KeptWindow(this, collection_->pathBox(), windowFile);
  connect(this, &MainWindow::ExitConfirmed, keptWindow_, &KeptWindow::SaveGeometry);
  // Places the central widget now, so the pages have their size before the
  // window is first shown.
  layout()->activate();
  LayOutCentral();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == centralWidget() && event->type() == QEvent::Resize) LayOutCentral();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayOutCentral() {
  const QSize area = centralWidget()->size();
  barHost_->setGeometry(0, 0, area.width() + 33, 64);
  if (bar_) bar_->setGeometry(barHost_->rect());
  banner_->setGeometry(-1, 65, area.width() + 1, 38);
  banner_->SetPicture(PaintBanner(bannerPicture_, banner_->size()));
  pages_->setGeometry(-3, 107, area.width() + 6,
                      std::max(0, area.height() - 107 - kPagesBottomGap));
}

MainWindow::~MainWindow() {
  if (tray_) tray_->hide();
  // While the list's rows still exist: children go only after this.
  keptList_->Flush();
}

void MainWindow::BuildBar() {
  bar_ = new TopBar(barHost_);
  bar_->setGeometry(barHost_->rect());
  bar_->SetLayout(QSize(65, 58), 0xFFFFFF, 0x1847B3);
  for (const BarItem& item : kBarItems)
    bar_->AddItem(QString::fromUtf8(item.caption), PaintBarIcon(item.glyph, 64));
  bar_->AddSeparatorAfter(5);
  bar_->SetClickHandler([this](int index) { SelectTopBarItem(index); });
}

void MainWindow::BuildPages() {
  auto* start = new QWidget;
  start->setObjectName(QStringLiteral("开始页"));
  auto* startBox = new QVBoxLayout(start);
  startBox->setContentsMargins(8, 6, 8, 6);
  auto* intro = new QPlainTextEdit(start);
  intro->setObjectName(QStringLiteral("introText"));
  intro->setReadOnly(true);
  intro->setMaximumHeight(92);
  intro->setPlainText(QStringLiteral(
      "Plexomar 把 1688 批发网的宝贝复制成淘宝助理 5.X 或阿里巴巴商机助理能导入的数据包。\n"
      "选择上方的采集方式，粘贴地址，添加到列表，然后生成数据包。\n"
      "使用条款：只复制你有权使用的商品资料，遵守各平台的规则；因使用本软件产生的后果由使用者自行承"
      "担。"));
  startBox->addWidget(intro);
  startBox->addWidget(new WebPage(install_.startPage, QStringLiteral("qrc:/pages/start.html"),
                                  QStringLiteral("开始页_网页"), start),
                      1);
  pages_->addTab(start, QStringLiteral("开始"));

  collection_ = new CollectionPage;
  collection_->setObjectName(QStringLiteral("采集页"));
  collection_->SetExampleShopAddress(QString::fromStdString(install_.shopExample));
  collection_->addressBox()->SetHintSource([this] { return ModeHint(); });
  pages_->addTab(collection_, QStringLiteral("采集"));

  settings_ = new SettingsPage;
  settings_->setObjectName(QStringLiteral("配置页"));
  pages_->addTab(settings_, QStringLiteral("配置"));

  auto* help = new WebPage(install_.helpPage, QStringLiteral("qrc:/pages/help.html"),
                           QStringLiteral("帮助页_网页"), nullptr);
  help->setObjectName(QStringLiteral("帮助页"));
  help->layout()->setContentsMargins(8, 6, 8, 6);
  pages_->addTab(help, QStringLiteral("帮助"));

  sourceWatch_ = new SourceWatchPage(install_, [this] { return settings_->ControlSettings(); });
  sourceWatch_->setObjectName(QStringLiteral("货源监控页"));
  pages_->addTab(sourceWatch_, QStringLiteral("货源监控"));

  auto forward = [this](const char* name, void (MainWindow::*signal)()) {
    auto* button = qobject_cast<QAbstractButton*>(Control(QString::fromUtf8(name)));
    connect(button, &QAbstractButton::clicked, this, signal);
  };
  forward("addToListButton", &MainWindow::AddToListClicked);
  // 生成数据包 is disabled while an add reads pages (CollectController).
  forward("generateButton", &MainWindow::StartClicked);
  forward("pauseButton", &MainWindow::PauseClicked);
  forward("stopButton", &MainWindow::StopClicked);
  forward("openCompletionWindowButton", &MainWindow::OpenCompletionWindowClicked);
  connect(qobject_cast<QAbstractButton*>(Control(QStringLiteral("signInButton"))),
          &QAbstractButton::clicked, this, &MainWindow::SignInByButton);
}

void MainWindow::InstallTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(windowTitle().left(127));
  tray_->setContextMenu(systemMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
              showNormal();
              raise();
              activateWindow();
            }
          });
  tray_->show();
}

void MainWindow::StartUp() {
  SplashWindow splash;
  splash.SetStatus(QStringLiteral("正在加载软件功能模块--"));
  splash.SetProgress(65);
  splash.show();
  QApplication::processEvents();
  keptWindow_->RestoreGeometry();
  FitToScreen();
  splash.SetProgress(85);
  QApplication::processEvents();
  InstallTray();
  splash.SetProgress(100);
  QApplication::processEvents();
  QEventLoop pause;
  QTimer::singleShot(300, &pause, &QEventLoop::quit);
  pause.exec();
  splash.close();
  show();
  // The real frame is known once the window manager has framed the window.
  QTimer::singleShot(200, this, &MainWindow::FitToScreen);
}

void MainWindow::FitToScreen() {
  // A screen smaller than the design (a laptop at 150 %) still shows the
  // whole window, status bar included; the list and the log give way.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Before the window manager has framed the window, allow for a title bar.
  QSize frame = frameGeometry().size() - size();
  if (frame.height() <= 0)
    frame = QSize(8, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 8);
  const QRect area = screen->availableGeometry();
  const QSize room = area.size() - frame;
  // Small enough for any usual frame: a window that may be made no smaller
  // than its screen less a thin frame sticks out under a thicker one.
  const QSize smallest = kDesignedSize.boundedTo(area.size() - frame.expandedTo(kWindowFrame));
  setMinimumSize(smallest);
  resize(size().boundedTo(room).expandedTo(smallest));
  if (!isVisible()) return;
  // Shown: pull the frame back onto the screen where it sticks out.
  QRect f = frameGeometry();
  if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
  if (f.right() > area.right()) f.moveRight(area.right());
  if (f.top() < area.top()) f.moveTop(area.top());
  if (f.left() < area.left()) f.moveLeft(area.left());
  if (f.topLeft() != frameGeometry().topLeft()) move(f.topLeft());
}

QString MainWindow::ModeHint() const { return HintOf(mode_); }

void MainWindow::SelectTopBarItem(int index) {
  if (index < 1 || index > kBarItemCount) return;
  const BarItem& item = kBarItems[index - 1];
  if (item.page < 0) {
    ConfirmAndExit();
    return;
  }
  bannerPicture_ = static_cast<BannerPicture>(item.glyph);
  banner_->SetPicture(PaintBanner(bannerPicture_, banner_->size()));
  banner_->SetText(QString::fromUtf8(item.bannerText));
  if (item.label) {
    collection_->addressLabel()->setText(QString::fromUtf8(item.label));
    pages_->setCurrentIndex(item.page);
    // Choosing the same mode again keeps what the user typed.
    if (mode_ != item.mode) collection_->addressBox()->setText(QString::fromUtf8(item.hint));
    mode_ = item.mode;
  } else {
    pages_->setCurrentIndex(item.page);
  }
  bar_->SetCurrentItem(index);
}

ItemListModel* MainWindow::itemList() const { return collection_->model(); }
QTreeView* MainWindow::itemListView() const { return collection_->listView(); }
std::vector<ItemRow> MainWindow::Rows() const { return collection_->model()->Rows(); }
int MainWindow::RowCount() const { return collection_->model()->rowCount(); }
void MainWindow::AppendRows(const std::vector<ItemRow>& rows) {
  collection_->model()->Append(rows);
}

void MainWindow::SelectRow(int row, bool addToSelection) {
  auto* model = collection_->model();
  if (row < 0 || row >= model->rowCount()) return;
  auto flags = QItemSelectionModel::Rows |
               (addToSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
  collection_->listView()->selectionModel()->select(model->index(row, 0), flags);
}

bool MainWindow::SaveKeptList() { return !keptList_ || keptList_->SaveNow(); }

void MainWindow::DeleteSelectedRows() { collection_->DeleteSelectedRows(); }
QString MainWindow::AddressText() const { return collection_->addressBox()->text(); }
void MainWindow::AppendLog(const QString& text) { collection_->AppendLog(text); }

AppSettings MainWindow::CurrentSettings() const {
  AppSettings s = settings_->ControlSettings();
  s.packageFormat = settings_->packageFormat();
  return s;
}

PackageFormat MainWindow::packageFormat() const { return settings_->packageFormat(); }
bool MainWindow::BusinessAssistantSelected() const {
  return settings_->BusinessAssistantSelected();
}
QCheckBox* MainWindow::SignInOnceBox() const { return settings_->SignInOnceBox(); }
PackagePath MainWindow::packagePath() const { return collection_->CurrentPackagePath(); }

void MainWindow::SetListEditingEnabled(bool enabled) {
  for (const char* name : {"itemList", "addToListButton", "importListButton",
                           "changePackagePathButton", "deleteRowsButton", "clearListButton"})
    if (auto* w = Control(QString::fromUtf8(name))) w->setEnabled(enabled);
}

void MainWindow::SetRunButtons(bool startEnabled, bool pauseEnabled, bool stopEnabled) {
  Control(QStringLiteral("generateButton"))->setEnabled(startEnabled);
  Control(QStringLiteral("pauseButton"))->setEnabled(pauseEnabled);
  Control(QStringLiteral("stopButton"))->setEnabled(stopEnabled);
}

QWidget* MainWindow::Control(const QString& name) const { return findChild<QWidget*>(name); }

void MainWindow::OpenSignInBrowser() {
  SignInBrowser browser(QUrl::fromUserInput(QString::fromStdString(install_.signIn)), this);
  browser.exec();
}

void MainWindow::SignInByButton() {
  // This is the sign-in a run would ask for: the run does not ask again.
  if (QCheckBox* once = SignInOnceBox()) once->setChecked(true);
  OpenSignInBrowser();
}

void MainWindow::ConfirmAndExit() {
  // The tray's 退出程序 can come while the question is up: one question at a time.
  if (confirmingExit_) return;
  confirmingExit_ = true;
  const bool confirmed = ConfirmExit(isVisible() ? this : nullptr, RowCount());
  confirmingExit_ = false;
  if (confirmed) emit ExitConfirmed();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  // Without a notification area a hidden window could not be brought back.
  if (tray_ && tray_->isVisible())
    hide();
  else
    ConfirmAndExit();
}

bool MainWindow::event(QEvent* e) {
  if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) && bar_)
    bar_->Redraw();
  return QMainWindow::event(e);
}

}  // namespace plexomar::ui
