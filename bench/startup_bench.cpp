// Start-up and idle memory of the window: the time from the process's start
// (as the kernel recorded it, so loading the libraries counts) until the main
// window is shown, and the resident memory a few seconds later with nothing
// to do, of this process alone (heap and library pages apart) and with every
// process it started (the web engine's helpers); then how long the engine's
// helpers outlive the sign-in window once it is closed, and the memory while
// it is open and some seconds after. The window is built and started exactly as the program
// does it (StartProgram), in a fresh program folder.
//
//   startup_bench [--idle-ms N] [--after-ms N] [--json FILE]
//
// Runs on any Qt platform; scripts/bench uses "offscreen".
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/program_start.h"
#include "gui/sign_in_browser.h"

namespace {

// Seconds since the process started, from /proc/self/stat (field 22, in clock
// ticks since boot) and /proc/uptime.
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces; fields are counted after its ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;
  return uptime - started;
}

// CPU seconds (user + system) this process has used: unlike the wall time it
// hardly moves when other work shares the cores.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The text of a /proc file of another process, "" once it is gone: a read of
// a process that ends meanwhile fails with ESRCH, which a stream would throw.
std::string ProcText(int pid, const char* file) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// A field of /proc/PID/status in kB: VmRSS, or RssAnon (the anonymous part:
// heap, stacks, written pages; library code and other files apart).
long StatusKb(int pid, const std::string& field) {
  std::istringstream status(ProcText(pid, "status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

long RssKb(int pid) { return StatusKb(pid, "VmRSS"); }

int ParentOf(int pid) {
  const std::string text = ProcText(pid, "stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  int parent = 0;
  fields >> state >> parent;
  return parent;
}

// Resident memory of pid and all its descendants, and how many there are.
long TreeRssKb(int pid, int& processes) {
  long total = RssKb(pid);
  ++processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int child = std::atoi(name.c_str());
    if (child != pid && ParentOf(child) == pid) total += TreeRssKb(child, processes);
  }
  return total;
}

// Resident memory of this process by kind of page, from /proc/self/smaps:
// heap (the brk heap and anonymous mappings: malloc's arenas, thread stacks),
// library pages (file mappings of shared objects) and the rest (other files,
// fonts, the kernel's shared pages).
struct Resident {
  long heapKb = 0;
  long libraryKb = 0;
  long otherKb = 0;
  bool webEngineMapped = false;
};

Resident ResidentByKind() {
  Resident r;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  enum class Kind { Heap, Library, Other } kind = Kind::Other;
  while (std::getline(smaps, line)) {
    // A mapping's first line starts with its address range "lo-hi"; its
    // fields ("Rss:   12 kB") follow.
    const auto colon = line.find(':');
    const auto dash = line.find('-');
    if (dash != std::string::npos && (colon == std::string::npos || dash < colon)) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields >> std::ws, path);
      if (path.empty() || path == "[heap]" || path.rfind("[stack", 0) == 0)
        kind = Kind::Heap;
      else if (path.find(".so") != std::string::npos)
        kind = Kind::Library;
      else
        kind = Kind::Other;
      if (path.find("libQt6WebEngine") != std::string::npos) r.webEngineMapped = true;
    } else if (line.rfind("Rss:", 0) == 0) {
      const long kb = std::atol(line.c_str() + 4);
      (kind == Kind::Heap ? r.heapKb : kind == Kind::Library ? r.libraryKb : r.otherKb) += kb;
    }
  }
  return r;
}

// Handles events until done() holds or ms passed; the seconds it took, or -1.
template <typename Done>
double SecondsUntil(Done done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= ms) return -1;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return clock.elapsed() / 1000.0;
}

int HelperProcesses() {
  int processes = 0;
  TreeRssKb(getpid(), processes);
  return processes - 1;
}

// This process's memory at one moment.
struct Memory {
  long rssKb = 0;
  long anonKb = 0;
  long treeKb = 0;  // with the processes it started
};

Memory MemoryNow() {
  int processes = 0;
  return {RssKb(getpid()), StatusKb(getpid(), "RssAnon"), TreeRssKb(getpid(), processes)};
}

// Opens the sign-in window on a small page, waits for the engine's helpers,
// closes it and times until the last helper is gone; the memory while it is
// open and a while after it closed.
struct BrowserClosing {
  int helpersOpen = 0;
  double goneAfterS = -1;
  Memory open;
  Memory closed;
};

BrowserClosing OpenAndCloseABrowser(int afterMs) {
  BrowserClosing result;
  auto* browser = new plexomar::ui::SignInBrowser(
      QUrl(QStringLiteral("data:text/html,<form><input name=user><input type=password></form>")));
  browser->show();
  SecondsUntil([] { return HelperProcesses() > 0; }, 30000);
  SecondsUntil([] { return false; }, 2000);  // the page settles
  result.helpersOpen = HelperProcesses();
  result.open = MemoryNow();
  delete browser;
  result.goneAfterS = SecondsUntil([] { return HelperProcesses() == 0; }, 30000);
  SecondsUntil([] { return false; }, afterMs);
  result.closed = MemoryNow();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int idleMs = 3000;
  int afterMs = 10000;
  std::string json;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--idle-ms")) idleMs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--json")) json = argv[i + 1];
    if (!std::strcmp(argv[i], "--after-ms")) afterMs = std::atoi(argv[i + 1]);
  }
  char folder[] = "/tmp/plexomar-startup-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("PLEXOMAR_HOME", folder, 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The web engine refuses to start sandboxed as root (containers, CI).
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

  QApplication app(argc, argv);
  plexomar::ui::ProgramStart program(argv[0]);
  program.Start();
  const double shown = SecondsSinceProcessStart();
  const double cpu = CpuSeconds();

  // exit, not quit: quit asks every window to close, and the main window asks the user.
  QTimer::singleShot(idleMs, &app, [] { QCoreApplication::exit(0); });
  app.exec();
  int processes = 0;
  const long selfKb = RssKb(getpid());
  const long treeKb = TreeRssKb(getpid(), processes);
  const long anonKb = StatusKb(getpid(), "RssAnon");
  const Resident kinds = ResidentByKind();
  const BrowserClosing closing = OpenAndCloseABrowser(afterMs);
  std::printf("window shown after %.3f s (process start to show), %.3f s of CPU\n", shown, cpu);
  std::printf(
      "idle after %d ms: %.1f MB resident (this process), %.1f MB with %d helper process(es)\n",
      idleMs, selfKb / 1024.0, treeKb / 1024.0, processes - 1);
  std::printf("  of it: %.1f MB heap, %.1f MB library pages, %.1f MB other; web engine %s\n",
              kinds.heapKb / 1024.0, kinds.libraryKb / 1024.0, kinds.otherKb / 1024.0,
              kinds.webEngineMapped ? "mapped" : "not mapped");
  if (closing.goneAfterS >= 0)
    std::printf("a browser opened (%d helper process(es)) and closed: helpers gone after %.2f s\n",
                closing.helpersOpen, closing.goneAfterS);
  else
    std::printf("a browser opened (%d helper process(es)) and closed: %d still there after 30 s\n",
                closing.helpersOpen, HelperProcesses());
  const auto memory = [](const char* when, const Memory& m) {
    std::printf("  %s: %.1f MB resident (%.1f MB anonymous), %.1f MB with its helpers\n", when,
                m.rssKb / 1024.0, m.anonKb / 1024.0, m.treeKb / 1024.0);
  };
  memory("idle", {selfKb, anonKb, treeKb});
  memory("sign-in window open", closing.open);
  memory((std::to_string(afterMs) + " ms after it closed").c_str(), closing.closed);
  if (!json.empty()) {
    std::ofstream out(json);
    out << "{\"shown_s\": " << shown << ", \"shown_cpu_s\": " << cpu << ", \"idle_ms\": " << idleMs
        << ", \"rss_mb\": " << selfKb / 1024.0 << ", \"tree_rss_mb\": " << treeKb / 1024.0
        << ", \"helper_processes\": " << processes - 1 << ", \"heap_mb\": " << kinds.heapKb / 1024.0
        << ", \"library_mb\": " << kinds.libraryKb / 1024.0
        << ", \"web_engine_mapped\": " << (kinds.webEngineMapped ? "true" : "false")
        << ", \"helpers_open\": " << closing.helpersOpen
        << ", \"helpers_gone_s\": " << closing.goneAfterS << ", \"anon_mb\": " << anonKb / 1024.0
        << ", \"browser_open_rss_mb\": " << closing.open.rssKb / 1024.0
        << ", \"browser_open_anon_mb\": " << closing.open.anonKb / 1024.0
        << ", \"browser_open_tree_rss_mb\": " << closing.open.treeKb / 1024.0
        << ", \"after_close_ms\": " << afterMs
        << ", \"after_close_rss_mb\": " << closing.closed.rssKb / 1024.0
        << ", \"after_close_anon_mb\": " << closing.closed.anonKb / 1024.0
        << ", \"after_close_tree_rss_mb\": " << closing.closed.treeKb / 1024.0 << "}\n";
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
