#pragma once
// Where the program keeps its files: the program folder holds options/
// (settings, installation settings, cookies, category caches). It is the
// executable's folder unless PLEXOMAR_HOME or the CLI's --home says otherwise.

#include <filesystem>
#include <string>

namespace plexomar {

/// Sets the program folder explicitly (the CLI's --home); wins over the environment.
void SetProgramFolder(const std::filesystem::path& folder);
/// Remembers the executable's path (argv[0] or /proc/self/exe) as the fallback.
void SetExecutablePath(const std::filesystem::path& exe);
/// The program folder: --home, else PLEXOMAR_HOME, else the executable's folder.
std::filesystem::path ProgramFolder();
/// ProgramFolder()/options, created when missing.
std::filesystem::path OptionsFolder();

}  // namespace plexomar
