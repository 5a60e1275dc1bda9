// plexomar-browser-host: the program's browser without a window, for the
// command line, which does not link Qt. It shares the program folder's
// browser profile and cookie store with the window. One request a line on
// stdin, one answer a line on stdout:
//   open URL        -> "ok" | "error REASON"
//   call JSON       -> "answer JSON" | "error REASON"   (JSON on one line)
//   quit
// With --parent PID (the command line that started it) the host ends as soon
// as that process is gone, whatever it is doing, and takes its engine's
// processes with it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "browser/cookie_bridge.h"
#include "browser/web_shop_browser.h"
#include "model/install_settings.h"
#include "model/program_folder.h"
#include "web/cookie_store.h"

namespace {

// Chromium refuses to run as root with its sandbox, and without a display the
// GPU process only fails: both are switched off unless the caller chose.
void PrepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  if (geteuid() == 0) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!flags.contains("--no-sandbox")) flags += " --no-sandbox";
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

// The command line starts the host as the leader of a group of its own, and
// the engine's page processes stay in it: ending the group ends them all.
extern "C" void EndWithGroup(int) {
  if (getpgrp() == getpid()) kill(0, SIGKILL);
  _exit(128 + SIGTERM);
}

// A host whose command line was killed must not live on, waiting up to a
// minute for an answer nobody reads.
void EndWithParent(pid_t parent) {
  struct sigaction action {};
  action.sa_handler = EndWithGroup;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) EndWithGroup(SIGTERM);  // gone before the line above
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  plexomar::SetExecutablePath(argv[0]);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--home") plexomar::SetProgramFolder(argv[i + 1]);
    if (std::string(argv[i]) == "--parent") EndWithParent(std::atoi(argv[i + 1]));
  }
  PrepareEnvironment();
  // The engine's own messages go to stderr; stdout carries only answers.
  QGuiApplication app(argc, argv);
  plexomar::ApplyNetworkSettings(plexomar::LoadInstallSettings());
  plexomar::browser::ConnectBrowserToCookieStore();

  plexomar::browser::WebShopBrowser browser;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "quit") break;
    if (command == "open") {
      const std::string why = browser.Open(argument);
      std::cout << (why.empty() ? "ok" : "error " + OneLine(why)) << std::endl;
    } else if (command == "call") {
      const std::string answer = browser.Call(argument);
      std::cout << (answer.empty() ? std::string("error no answer") : "answer " + OneLine(answer))
                << std::endl;
    } else {
      std::cout << "error unknown command" << std::endl;
    }
  }
  plexomar::CookieStore::Instance().Save();
  return 0;
}
