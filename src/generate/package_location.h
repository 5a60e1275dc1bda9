#pragma once
// Where a run puts its package when the user has not chosen a path: a folder
// on the user's desktop, one file per run named by the run's start second.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/app_settings.h"

namespace plexomar {

/// The user's desktop: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::filesystem::path DesktopFolder();

/// Where packages go by default: desktop + "Plexomar生成数据包" (not created here).
std::filesystem::path DefaultPackageFolder();

/// The default package path, folder created: desktop + "Plexomar生成数据包" +
/// "aliS" (Business Assistant) or "aliT" (CSV) + epoch seconds + ".csv". When
/// that file or its image folder already exists (two runs in one second) the
/// next free second is taken, so a run never overwrites an earlier package.
std::string DefaultPackagePath(PackageFormat format, std::int64_t epochSeconds);

/// The path beside `path` that neither a file nor an image folder holds:
/// "x.csv" -> "x_2.csv", "x_3.csv" ...; "x_2.csv" -> "x_3.csv".
std::string NextFreePackagePath(std::string_view path);

/// The path of a run's package number `part` (from 1): the path itself for
/// the first, "x.csv" -> "x_2.csv", "x_3.csv" … for the others.
std::string PartPackagePath(std::string_view path, int part);

/// A package path split the way runs use it: the folder (with its trailing
/// separator) and the file name up to its first ".".
struct PackagePathPieces {
  std::string outputFolder;
  std::string baseName;
  /// outputFolder + baseName: the run's image folder.
  std::string ImageFolder() const { return outputFolder + baseName; }
};
PackagePathPieces SplitPackagePath(std::string_view path);

/// A UTF-8 path text as a filesystem path.
std::filesystem::path PathFromUtf8(std::string_view text);
/// A filesystem path as UTF-8 text.
std::string Utf8Of(const std::filesystem::path& path);

/// Room a run of that many items may need on disk: pictures dominate.
std::uintmax_t PackageSizeEstimate(int items);
/// Why a package cannot be written at path, or "" when it can: the path names
/// no folder, the package file or its image folder is a symbolic link, its
/// folder cannot be made or written in, or the disk has less
/// room than estimateBytes. Found before a run starts, not after every item
/// was fetched. Makes the package's folder when it is missing.
std::string PackagePathProblem(const std::string& path, std::uintmax_t estimateBytes);

/// Why the package file or its image folder at path is a symbolic link
/// ("" when neither is): checked for every package of a run, not only its
/// first, whose path PackagePathProblem checks as a whole.
std::string PackageLinkProblem(const std::string& path);
/// Why the description pictures of a package at path would be named by
/// another path than their own, or "" when they would not: the CSV package
/// is GBK, and a folder path holding a character GBK lacks cannot be written
/// into it as it is on disk.
std::string DescriptionPathProblem(const std::string& path, PackageFormat format);

}  // namespace plexomar
