// fakesite: the fake marketplace as a program, for offline tries of the
// program and for the benchmarks. Listens on 127.0.0.1 only; prints its base
// address on the first line and runs until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "fakesite/fake_site.h"

int main(int argc, char** argv) {
  CLI::App app{"fakesite: a fake marketplace on 127.0.0.1 serving fixture pages.", "fakesite"};
  int port = 8080;
  std::string root;
  app.add_option("--port", port, "Port on 127.0.0.1 (0: pick a free one)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--root", root, "Folder whose files are served by path")
      ->check(CLI::ExistingDirectory);
  CLI11_PARSE(app, argc, argv);

  // Blocked before any thread starts, so only sigwait below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  plexomar::fakesite::FakeSite site(root);
  if (!site.Start(port)) {
    std::cerr << "fakesite: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << site.BaseUrl() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  site.Stop();
  return 0;
}
