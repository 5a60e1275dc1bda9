#pragma once
// clang-format off
// The main window: navigation bar, banner, the four pages (start, collection,
// settings, help), status bar and tray icon.
//
// Hooks for the features that live elsewhere (all on the window thread):
//
//   Collection ("添加到列表"):
//     connect(&window, &MainWindow::AddToListClicked, ...);
//     window.collectionMode()            the mode the navigation bar set
//     window.AddressText()               the address box "addressBox"
//     window.AppendRows(rows)            adds rows at the end, updates the count
//     window.AppendLog(line)             appends text to "progressLog" (line ends are kept)
//     window.installSettings()           outside addresses (loader, security check ...)
//
//   Generation run ("generateButton" caption "生成数据包", "pauseButton", "stopButton", "openCompletionWindowButton"):
//     connect(&window, &MainWindow::StartClicked / PauseClicked / StopClicked / OpenCompletionWindowClicked, ...)
//     window.Control("pauseButton")          any control by its object name (captions, enabling)
//     window.SetListEditingEnabled(b)    the list and "添加到列表", "导入列表", "更改", "删除", "清空"
//     window.SetRunButtons(start, pause, stop)
//     window.Rows() / RowCount() / SelectRow(i) / DeleteSelectedRows()
//     window.CurrentSettings()           the settings controls (live), packageFormat = the
//                                        process-wide PackageFormat (changes on load/save only)
//     window.BusinessAssistantSelected() the radio "formatBusinessAssistant" itself (file-name prefix)
//     window.packagePath()               the path box "packagePathBox" with folder and base name
//     window.SignInOnceBox()             "signInOnce"
//     window.OpenSignInBrowser()         the modal sign-in window
//     The run's end opens the completion window by a queued click() on
//     Control("openCompletionWindowButton"); nothing waits for it.
// clang-format on

#include <QMainWindow>
#include <array>
#include <vector>

#include "gui/pictures.h"
#include "model/app_settings.h"
#include "model/collection_mode.h"
#include "model/install_settings.h"
#include "model/item_row.h"
#include "model/package_path.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTreeView;

namespace plexomar::ui {

class BannerPanel;
class CollectionPage;
class KeptList;
class KeptWindow;
class ItemListModel;
class RunProgress;
class SettingsPage;
class SourceWatchPage;
class TopBar;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  /// Builds the window, the bar and the pages, and loads the settings. The window
  /// stays hidden; StartUp() shows it after the splash.
  explicit MainWindow(const InstallSettings& install = InstallSettings(),
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  /// Splash, tray icon, show: the program's start-up.
  void StartUp();

  /// The navigation bar's click routine (index 1 to 8; 8 asks to exit).
  void SelectTopBarItem(int index);
  CollectionMode collectionMode() const { return mode_; }
  /// The hint of the current mode ("" before a mode is chosen).
  QString ModeHint() const;

  // Item list.
  ItemListModel* itemList() const;
  QTreeView* itemListView() const;
  std::vector<ItemRow> Rows() const;
  int RowCount() const;
  void AppendRows(const std::vector<ItemRow>& rows);
  void SelectRow(int row, bool addToSelection = true);
  void DeleteSelectedRows();
  /// Writes the kept list now (kept_list.h); false when it could not be written.
  bool SaveKeptList();

  QString AddressText() const;
  void AppendLog(const QString& text);

  // Settings.
  AppSettings CurrentSettings() const;
  PackageFormat packageFormat() const;
  bool BusinessAssistantSelected() const;
  QCheckBox* SignInOnceBox() const;
  SettingsPage* settingsPage() const { return settings_; }
  SourceWatchPage* sourceWatchPage() const { return sourceWatch_; }
  const InstallSettings& installSettings() const { return install_; }

  PackagePath packagePath() const;
  CollectionPage* collectionPage() const { return collection_; }

  // Run state of the controls.
  void SetListEditingEnabled(bool enabled);
  void SetRunButtons(bool startEnabled, bool pauseEnabled, bool stopEnabled);
  /// Any control by its object name.
  QWidget* Control(const QString& name) const;

  void OpenSignInBrowser();
  /// "登录" on the collection page: the sign-in window, which counts as the
  /// one sign-in a run asks for ("signInOnce" ticked).
  void SignInByButton();
  /// The exit confirmation (bar item 7, tray menu "退出程序").
  void ConfirmAndExit();

  TopBar* topBar() const { return bar_; }
  /// The progress bar of runs and enumerations in the status bar.
  RunProgress* runProgress() const { return progress_; }
  QTabWidget* pages() const { return pages_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }
  QMenu* systemMenu() const { return systemMenu_; }

 signals:
  void AddToListClicked();
  void StartClicked();
  void PauseClicked();
  void StopClicked();
  void OpenCompletionWindowClicked();
  /// The user confirmed the exit; the program ends once the event loop unwinds.
  void ExitConfirmed();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildBar();
  void BuildPages();
  /// Places the bar, the banner and the pages for the window's size.
  void LayOutCentral();
  /// Keeps the window inside a screen smaller than the designed size.
  void FitToScreen();
  void InstallTray();

  InstallSettings install_;
  CollectionMode mode_ = CollectionMode::None;
  TopBar* bar_ = nullptr;
  QLabel* barHost_ = nullptr;
  BannerPanel* banner_ = nullptr;
  QTabWidget* pages_ = nullptr;
  CollectionPage* collection_ = nullptr;
  KeptList* keptList_ = nullptr;
  KeptWindow* keptWindow_ = nullptr;
  bool confirmingExit_ = false;
  SettingsPage* settings_ = nullptr;
  SourceWatchPage* sourceWatch_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* systemMenu_ = nullptr;
  RunProgress* progress_ = nullptr;
  BannerPicture bannerPicture_ = BannerPicture::Start;
};

}  // namespace plexomar::ui
