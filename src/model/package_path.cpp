#include "model/package_path.h"

namespace plexomar {

PackagePath DerivePackagePath(std::string_view chosen) {
  PackagePath p;
  p.pathText = std::string(chosen);
  if (p.pathText.find('.') == std::string::npos) p.pathText += ".csv";
  // Folder and name come from the path box text, so "pkg" typed without an
  // extension becomes pkg.csv with the base name "pkg".
  std::string_view path = p.pathText;
  auto slash = path.find_last_of("\\/");
  std::string_view rest = path;
  if (slash != std::string_view::npos) {
    p.outputFolder = std::string(path.substr(0, slash + 1));
    rest = path.substr(slash + 1);
  }
  auto dot = rest.find('.');
  if (dot != std::string_view::npos) p.baseName = std::string(rest.substr(0, dot));
  return p;
}

}  // namespace plexomar
