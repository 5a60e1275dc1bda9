#include <QApplication>
#include <QStyleFactory>

#include "app/install_settings.h"
#include "app/program_folder.h"
#include "app/ui/collect_controller.h"
#include "app/ui/generation_controller.h"
#include "app/ui/main_window.h"

int main(int argc, char** argv) {
  plexomar::SetExecutablePath(argv[0]);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Plexomar"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  auto install = plexomar::LoadInstallSettings();
  plexomar::ApplyNetworkSettings(install);
  plexomar::ui::MainWindow window(install);
  // Destroyed before the window: it stops the run and lets the workers finish.
  plexomar::ui::GenerationController generation(window);
  plexomar::ui::CollectController::Attach(window);
  window.StartUp();
  return app.exec();
}
