#pragma once
// The package path chosen with "更改": the path box text, and the output folder
// and base name a run writes the package and its image folder under.

#include <string>
#include <string_view>

namespace plexomar {

struct PackagePath {
  std::string pathText;  // the path box's text: the chosen path, ".csv" added when it has no "."
  std::string outputFolder;  // up to and including the last folder separator
  std::string baseName;      // after that separator, up to the first "."; "" when none
  bool valid() const { return !baseName.empty(); }
};

/// Derives the package path from a chosen path. Both "\" and "/" separate folders.
PackagePath DerivePackagePath(std::string_view chosen);

}  // namespace plexomar
