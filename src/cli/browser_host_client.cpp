#include "cli/browser_host_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "model/program_folder.h"

extern char** environ;

namespace plexomar::cli {

namespace {

std::filesystem::path HostExecutable() {
  if (const char* chosen = std::getenv("PLEXOMAR_BROWSER_HOST"); chosen && *chosen) return chosen;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path(".") : self.parent_path()) / "plexomar-browser-host";
}

}  // namespace

std::unique_ptr<BrowserHostClient> BrowserHostClient::Start(std::string* why) {
  // A host that dies must not take the command line with it on the next write.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string exe = HostExecutable().string();
  if (access(exe.c_str(), X_OK) != 0) {
    *why = exe + ": " + std::strerror(errno);
    return nullptr;
  }
  int toHost[2], fromHost[2];
  if (pipe(toHost) != 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  if (pipe(fromHost) != 0) {
    *why = std::strerror(errno);
    close(toHost[0]);
    close(toHost[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toHost[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromHost[1], STDOUT_FILENO);
  for (int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  // The engine talks a lot on stderr; PLEXOMAR_BROWSER_HOST_STDERR=1 keeps it.
  const char* keep = std::getenv("PLEXOMAR_BROWSER_HOST_STDERR");
  if (!keep || std::string(keep) != "1")
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string home = ProgramFolder().string();
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--home"),
                             const_cast<char*>(home.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toHost[0]);
  close(fromHost[1]);
  if (spawned != 0) {
    *why = exe + ": " + std::strerror(spawned);
    close(toHost[1]);
    close(fromHost[0]);
    return nullptr;
  }
  return std::unique_ptr<BrowserHostClient>(
      new BrowserHostClient(pid, fdopen(toHost[1], "w"), fdopen(fromHost[0], "r")));
}

BrowserHostClient::~BrowserHostClient() {
  if (to_) {
    std::fputs("quit\n", to_);
    std::fclose(to_);
  }
  if (from_) std::fclose(from_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string BrowserHostClient::Ask(const std::string& line) {
  if (!to_ || !from_) return {};
  if (std::fputs((line + "\n").c_str(), to_) < 0 || std::fflush(to_) != 0) return {};
  std::string answer;
  char buffer[65536];
  while (std::fgets(buffer, sizeof buffer, from_)) {
    answer += buffer;
    if (answer.empty() || answer.back() != '\n') continue;
    answer.pop_back();
    // Only the protocol's lines count; anything else on stdout is the engine's.
    if (answer == "ok" || answer.rfind("error ", 0) == 0 || answer.rfind("answer ", 0) == 0)
      return answer;
    answer.clear();
  }
  return {};
}

std::string BrowserHostClient::Open(const std::string& listPageUrl) {
  const std::string answer = Ask("open " + listPageUrl);
  if (answer == "ok") return {};
  if (answer.rfind("error ", 0) == 0) return answer.substr(6);
  return "the browser host ended";
}

std::string BrowserHostClient::Call(const std::string& requestJson) {
  const std::string answer = Ask("call " + requestJson);
  return answer.rfind("answer ", 0) == 0 ? answer.substr(7) : std::string();
}

}  // namespace plexomar::cli
