/*
 * Gives tests scratch folders, whole-file reads and writes, the fixture folder and child
 * processes. StartChild returns without waiting, so Wait has to be called on its result to learn
 * how the child ended. A TempDir has to outlive the use of anything put in it, as its destructor
 * deletes the whole tree.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace plexomar::test {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("plexomar-test-" + std::to_string(rd()) + std::to_string(attempt));
    std::error_code ec;
    // Returns false when the name is already taken, so only a folder created here is adopted and
    // later deleted.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  // A file that can't be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path TestDataDir() {
  if (const char* env = std::getenv("PLEXOMAR_TEST_DATA")) return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

int ChildProcess::Wait() {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& out, const std::vector<std::string>& env) {
  // Everything the child needs is made before the fork: a test process has threads.
  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argText, which must not grow from here on.
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = env;
  // Inherited entries come after the test's own, so a lookup from the front finds the test's value
  // first.
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  ChildProcess child;
  child.out = out;
  // The descriptor closes itself on exec; the copies dup2 makes as 1 and 2 stay open.
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  child.pid = fork();
  if (child.pid == 0) {
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve fails; _exit skips the exit handlers and buffers copied from the
    // parent.
    _exit(127);
  }
  if (fd >= 0) close(fd);
  return child;
}

}  // namespace plexomar::test
