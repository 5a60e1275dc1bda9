#include "cli/browser_host_client.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "model/program_folder.h"

extern char** environ;

namespace plexomar::cli {

namespace {

// The host's own waits are 60 s for a page and its library (15 s more) and
// 60 s for an answer; past these limits it is not waiting, it hangs.
constexpr int kOpenLimitMs = 90000;
constexpr int kCallLimitMs = 75000;
// Between a look at the stop request and the next.
constexpr int kTickMs = 100;
// A host asked to quit that has not ended by then is killed.
constexpr auto kQuitGrace = std::chrono::milliseconds(800);

std::filesystem::path HostExecutable() {
  if (const char* chosen = std::getenv("PLEXOMAR_BROWSER_HOST"); chosen && *chosen) return chosen;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path(".") : self.parent_path()) / "plexomar-browser-host";
}

// PLEXOMAR_BROWSER_HOST_ANSWER_MS shortens both limits (a test of a hung host).
int AnswerLimit(int standard) {
  const char* text = std::getenv("PLEXOMAR_BROWSER_HOST_ANSWER_MS");
  if (!text || !*text) return standard;
  int ms = 0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), ms);
  return error == std::errc() && *end == '\0' && ms > 0 ? ms : standard;
}

// "exited with code 1", "killed by signal 9".
std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<BrowserHostClient> BrowserHostClient::Start(std::function<bool()> stopRequested,
                                                            std::string* why) {
  // A host that dies must not take the command line with it on the next write.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string exe = HostExecutable().string();
  if (access(exe.c_str(), X_OK) != 0) {
    *why = exe + ": " + std::strerror(errno);
    return nullptr;
  }
  int toHost[2], fromHost[2];
  if (pipe2(toHost, O_CLOEXEC) != 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  if (pipe2(fromHost, O_CLOEXEC) != 0) {
    *why = std::strerror(errno);
    close(toHost[0]);
    close(toHost[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toHost[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromHost[1], STDOUT_FILENO);
  // The engine talks a lot on stderr; PLEXOMAR_BROWSER_HOST_STDERR=1 keeps it.
  const char* keep = std::getenv("PLEXOMAR_BROWSER_HOST_STDERR");
  if (!keep || std::string(keep) != "1")
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A group of its own: Ctrl-C is the command line's to handle, and the host
  // with all its engine processes can be ended as one.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const std::string home = ProgramFolder().string();
  const std::string parent = std::to_string(getpid());
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()),    const_cast<char*>("--home"),
                             const_cast<char*>(home.c_str()),   const_cast<char*>("--parent"),
                             const_cast<char*>(parent.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(toHost[0]);
  close(fromHost[1]);
  if (spawned != 0) {
    *why = exe + ": " + std::strerror(spawned);
    close(toHost[1]);
    close(fromHost[0]);
    return nullptr;
  }
  return std::unique_ptr<BrowserHostClient>(
      new BrowserHostClient(pid, toHost[1], fromHost[0], std::move(stopRequested)));
}

BrowserHostClient::BrowserHostClient(pid_t pid, int to, int from,
                                     std::function<bool()> stopRequested)
    : pid_(pid), group_(pid), to_(to), from_(from), stopRequested_(std::move(stopRequested)) {}

BrowserHostClient::~BrowserHostClient() {
  if (to_ >= 0) WriteAll(to_, "quit\n");
  EndHost();
}

void BrowserHostClient::EndHost() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  to_ = from_ = -1;
  // Its stdin closed, a waiting host leaves at once; one that does not is killed.
  const auto deadline = std::chrono::steady_clock::now() + kQuitGrace;
  while (pid_ > 0 && EndOf().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The engine's page processes share the host's group: none outlives it.
  if (group_ > 0) kill(-group_, SIGKILL);
  group_ = -1;
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string BrowserHostClient::EndOf() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return {};
  pid_ = -1;
  return StatusText(status);
}

std::string BrowserHostClient::Ended() {
  const std::string end = EndOf();
  return "the browser host ended" + (end.empty() ? std::string() : " (" + end + ")");
}

void BrowserHostClient::Fail(const std::string& why) {
  failure_ = why;
  EndHost();
}

std::string BrowserHostClient::Ask(const std::string& line, int limitMs) {
  if (to_ < 0 || from_ < 0) return {};
  if (!WriteAll(to_, line + "\n")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // for its exit status
    Fail(Ended());
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    for (std::size_t eol; (eol = buffer_.find('\n')) != std::string::npos;) {
      std::string answer = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      // Only the protocol's lines count; anything else on stdout is the engine's.
      if (answer == "ok" || answer.rfind("error ", 0) == 0 || answer.rfind("answer ", 0) == 0)
        return answer;
    }
    if (stopRequested_ && stopRequested_()) return {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      Fail("the browser host gave no answer within " + std::to_string((limitMs + 999) / 1000) +
           " s");
      return {};
    }
    pollfd ready{from_, POLLIN, 0};
    const int n = poll(&ready, 1, static_cast<int>(std::min<long long>(left, kTickMs)));
    if (n < 0 && errno != EINTR) {
      Fail(std::string("the browser host cannot be read: ") + std::strerror(errno));
      return {};
    }
    if (n <= 0) continue;
    char chunk[65536];
    const ssize_t got = read(from_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Its end of the pipe closed: it is gone, or about to be.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // for its exit status
      Fail(Ended());
      return {};
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string BrowserHostClient::Open(const std::string& listPageUrl) {
  const std::string answer = Ask("open " + listPageUrl, AnswerLimit(kOpenLimitMs));
  if (answer == "ok") return {};
  if (answer.rfind("error ", 0) == 0) return answer.substr(6);
  return failure_.empty() ? std::string("stopped") : failure_;
}

std::string BrowserHostClient::Call(const std::string& requestJson) {
  const std::string answer = Ask("call " + requestJson, AnswerLimit(kCallLimitMs));
  if (answer.rfind("answer ", 0) == 0) return answer.substr(7);
  if (answer.rfind("error ", 0) == 0) failure_ = "the browser host: " + answer.substr(6);
  return {};
}

}  // namespace plexomar::cli
