#include <QApplication>

#include "gui/program_start.h"

int main(int argc, char** argv) {
  // The browser engine, loaded later as a module, shares its GL contexts with
  // the window's; that must be said before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  plexomar::ui::ProgramStart program(argv[0]);
  program.Start();
  return app.exec();
}
