/*
 * Creates the application object first, starts the program, then runs the event loop.
 */
#include <QApplication>

#include "gui/program_start.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  plexomar::ui::ProgramStart program(argv[0]);
  program.Start();
  return app.exec();
}
