#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QStyleFactory>

#include "app/install_settings.h"
#include "app/program_folder.h"
#include "app/ui/collect_controller.h"
#include "app/ui/generation_controller.h"
#include "app/ui/main_window.h"
#include "web/network_settings.h"

int main(int argc, char** argv) {
  plexomar::SetExecutablePath(argv[0]);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Plexomar"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  auto install = plexomar::LoadInstallSettings();
  plexomar::ApplyNetworkSettings(install);
  // Requests that keep the window alive turn its event loop, but only when
  // they run on the window's own thread; workers must never do that.
  plexomar::SetEventPump([] {
    if (QThread::currentThread() == qApp->thread()) QCoreApplication::processEvents();
  });
  plexomar::SetUserMessageHandler([](const std::string& text) {
    QMetaObject::invokeMethod(
        qApp,
        [message = QString::fromStdString(text)] {
          QMessageBox::warning(nullptr, QString(), message);
        },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection
                                                   : Qt::BlockingQueuedConnection);
  });
  plexomar::ui::MainWindow window(install);
  // Destroyed before the window: it stops the run and lets the workers finish.
  plexomar::ui::GenerationController generation(window);
  plexomar::ui::CollectController::Attach(window);
  window.StartUp();
  return app.exec();
}
