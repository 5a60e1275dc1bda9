// plexomar-cli check PACKAGE: reads a written package back and says, record by
// record, what a listing tool would trip over.
#include <iostream>

#include "cli/command_registry.h"
#include "generate/package_check.h"

namespace plexomar::cli {
namespace {

const CommandRegistration kCheck("check", [](CLI::App& app) {
  auto* command = app.add_subcommand("check", "Check a written package (both formats)");
  auto path = std::make_shared<std::string>();
  auto quiet = std::make_shared<bool>(false);
  command->add_option("PACKAGE", *path, "The package file (.csv)")->required();
  command->add_flag("--quiet", *quiet, "Print only the summary line");
  AddHomeOption(*command);
  command->callback([path, quiet] {
    const PackageReport report = CheckPackageFile(*path);
    if (!*quiet) {
      for (const auto& issue : report.issues) {
        std::cout << (issue.severity == PackageIssue::Severity::Error ? "error" : "warning");
        if (issue.record > 0) std::cout << ": record " << issue.record;
        std::cout << ": " << issue.message << "\n";
      }
    }
    const int errors = report.ErrorCount();
    const int warnings = report.warnings;
    // A damaged file may hold millions of problems: the first hundred say
    // enough, the rest only count.
    const std::size_t more = static_cast<std::size_t>(errors + warnings) - report.issues.size();
    if (!*quiet && more > 0) std::cout << "... and " << more << " more problems\n";
    std::cout << *path << ": format " << report.format << ", " << report.records << " records, "
              << errors << " errors, " << warnings << " warnings\n";
    SetExitCode(report.Ok() ? 0 : 1);
  });
});

}  // namespace
}  // namespace plexomar::cli
