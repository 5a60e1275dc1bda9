#pragma once
// The program's start-up in the window, shared by main() and the start-up
// benchmark: style, Qt's own Chinese texts, outside addresses, the message
// handlers of the core, the main window with its run and collection, splash
// and show.
//
//   QApplication app(argc, argv);
//   ProgramStart program(argv[0]);
//   program.Start();
//   return app.exec();

#include <QObject>
#include <memory>

#include "model/install_settings.h"

namespace plexomar::ui {

class GenerationController;
class MainWindow;

/// Loads Qt's translations for the Chinese locale (standard buttons, file
/// dialogs) from Qt's own translation folder; false when they are not installed.
bool InstallQtTranslations();

class ProgramStart {
 public:
  /// Needs the QApplication; argv0 locates the program folder.
  explicit ProgramStart(const char* argv0);
  ~ProgramStart();

  /// Builds the window, wires the run and the collection, and shows the window.
  void Start();
  MainWindow* window() const { return window_.get(); }

 private:
  InstallSettings install_;
  std::unique_ptr<MainWindow> window_;
  // Destroyed before the window: it stops the run and lets the workers finish.
  std::unique_ptr<GenerationController> generation_;
};

}  // namespace plexomar::ui
