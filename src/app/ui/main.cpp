#include <QApplication>

#include "app/program_folder.h"
#include "app/ui/main_window.h"

int main(int argc, char** argv) {
  plexomar::SetExecutablePath(argv[0]);
  QApplication app(argc, argv);
  plexomar::ui::MainWindow window;
  window.show();
  return app.exec();
}
