#pragma once
// The command line run as a user runs it, and its packages read back: for the
// integration tests that drive plexomar-cli (PLEXOMAR_CLI_PATH names it).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "web/encoding.h"

namespace plexomar::test {

// Runs the CLI to its end; its output lands in log.
inline int RunCli(std::vector<std::string> args, const std::filesystem::path& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(log.c_str(), "wb");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::string cli = PLEXOMAR_CLI_PATH;
    std::vector<char*> argv{cli.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The fields of one record: CSV with doubled quotes, or TAB-separated.
inline std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == separator && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Records of a package by their item's field, header lines left out.
inline std::map<std::string, std::vector<std::string>> Records(const std::filesystem::path& package,
                                                               bool csv) {
  const std::string bytes = test::ReadFileBytes(package);
  const std::string text =
      csv ? GbkToUtf8(bytes) : Utf16LeToUtf8(bytes.substr(1086, bytes.size() - 1088));
  std::map<std::string, std::vector<std::string>> records;
  std::size_t start = 0;
  if (csv)
    for (int header = 0; header < 3; ++header) start = text.find("\r\n", start) + 2;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::vector<std::string> fields = Fields(text.substr(start, end - start), csv ? ',' : '\t');
    // num_id in the CSV package; the subject (title) in the other.
    const std::string key = csv ? fields.at(36) : fields.at(1);
    records[key] = std::move(fields);
  }
  return records;
}

}  // namespace plexomar::test
