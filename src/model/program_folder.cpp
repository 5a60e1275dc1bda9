/*
 * Works out the program folder afresh on each call from two remembered paths, the environment and
 * the running process, with one mutex guarding the remembered paths.
 */
#include "model/program_folder.h"

#include <cstdlib>
#include <mutex>

namespace plexomar {
namespace {
std::mutex gMutex;
std::filesystem::path gExplicit;
std::filesystem::path gExecutable;
}  // namespace

void SetProgramFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(gMutex);
  gExplicit = folder;
}

void SetExecutablePath(const std::filesystem::path& exe) {
  std::lock_guard lock(gMutex);
  gExecutable = exe;
}

std::filesystem::path ProgramFolder() {
  std::lock_guard lock(gMutex);
  if (!gExplicit.empty()) return gExplicit;
  if (const char* env = std::getenv("PLEXOMAR_HOME"); env && *env) return env;
  std::error_code ec;
  // A failed read sets ec instead of throwing, so the next fallback still gets its turn.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.parent_path();
  if (!gExecutable.empty()) return std::filesystem::absolute(gExecutable, ec).parent_path();
  return std::filesystem::current_path(ec);
}

std::filesystem::path OptionsFolder() {
  auto folder = ProgramFolder() / "options";
  std::error_code ec;
  // The path is returned even when the folder could not be created.
  std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace plexomar
