#pragma once
// Wires a generation run into the main window: "generateButton" starts it, "pauseButton"
// pauses and continues, "stopButton" stops, and the hidden "openCompletionWindowButton" opens the
// completion window. Before a start, an unfinished run's journal in the
// package folder is offered for continuing. Create it after the window and destroy it before: its
// destructor stops the run and waits for the workers, which may still be
// waiting for the window.

#include <QObject>
#include <memory>
#include <string>

#include "generate/generation_run.h"

namespace plexomar::ui {

class GuiRunHost;
class MainWindow;

class GenerationController : public QObject {
  Q_OBJECT
 public:
  explicit GenerationController(MainWindow& window, QObject* parent = nullptr);
  ~GenerationController() override;

  GenerationRun& run() { return *run_; }
  GuiRunHost& host() { return *host_; }

 private:
  void WhenWorkersLeft();
  void OfferToContinue();
  void AskAboutOtherSettings(const std::string& packagePath);
  /// False when the user would rather not write over the package at the path.
  bool MayWritePackage();

  MainWindow& window_;
  std::unique_ptr<GuiRunHost> host_;
  std::unique_ptr<GenerationRun> run_;
};

}  // namespace plexomar::ui
