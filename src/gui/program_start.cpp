#include "gui/program_start.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QStyleFactory>
#include <QThread>
#include <QTranslator>

#include "gui/collect_controller.h"
#include "gui/generation_controller.h"
#include "gui/main_window.h"
#include "model/program_folder.h"
#include "web/network_settings.h"

namespace plexomar::ui {

bool InstallQtTranslations() {
  // The program speaks Chinese whatever the desktop's language, so Qt's own
  // texts ("OK", "Cancel", "Look in") must too.
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                        QStringLiteral("_"), folder)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

ProgramStart::ProgramStart(const char* argv0) { SetExecutablePath(argv0); }

ProgramStart::~ProgramStart() {
  generation_.reset();
  window_.reset();
}

void ProgramStart::Start() {
  QApplication::setApplicationName(QStringLiteral("Plexomar"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  InstallQtTranslations();
  install_ = LoadInstallSettings();
  // Files of the program folder that are not read (a pipe, a device, too
  // large) are named once the window stands.
  QStringList unread;
  for (const std::string& problem : {install_.fileProblem, ApplyNetworkSettings(install_)})
    if (!problem.empty()) unread << QString::fromStdString(problem);
  // Requests that keep the window alive turn its event loop, but only when
  // they run on the window's own thread; workers must never do that.
  SetEventPump([] {
    if (QThread::currentThread() == qApp->thread()) QCoreApplication::processEvents();
  });
  SetUserMessageHandler([](const std::string& text) {
    QMetaObject::invokeMethod(
        qApp,
        [message = QString::fromStdString(text)] {
          QMessageBox::warning(nullptr, QString(), message);
        },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection
                                                   : Qt::BlockingQueuedConnection);
  });
  window_ = std::make_unique<MainWindow>(install_);
  generation_ = std::make_unique<GenerationController>(*window_);
  CollectController::Attach(*window_);
  window_->StartUp();
  if (!unread.isEmpty())
    QMessageBox::warning(window_.get(), QString(), unread.join(QStringLiteral("\n")));
}

}  // namespace plexomar::ui
