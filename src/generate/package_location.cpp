/*
 * Works out where a package file and its image folder go, and tells whether they can be written
 * there. SplitPackagePath holds the naming rule the rest leans on: the image folder is the package
 * path cut at the first dot of its file name. The default, next-free and part paths follow that
 * rule, so a file and its folder keep matching names. The functions ending in Problem return a
 * message for the user, or an empty string when they find nothing. Paths travel as UTF-8 text and
 * become filesystem paths through PathFromUtf8.
 */
#include "generate/package_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// An empty HOME counts as unset; either way the current directory stands in.
std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
}

// user-dirs.dirs holds shell-style lines: XDG_DESKTOP_DIR="$HOME/Desktop".
std::filesystem::path XdgDesktop(const std::filesystem::path& home) {
  // An empty XDG_CONFIG_HOME is treated like a missing one and gives way to ~/.config.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      (config && *config ? std::filesystem::path(config) : home / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    const std::string value = TextBetween(line, "XDG_DESKTOP_DIR=\"", "\"");
    // The key has to open the line, so a commented-out entry such as #XDG_DESKTOP_DIR="..." is
    // passed over.
    if (value.empty() || line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
    if (value.rfind("$HOME", 0) == 0) {
      // Leading slashes must go: joining home with the absolute "/Desktop" would discard home.
      // "$HOME/" leaves nothing and means home itself.
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? home : home / PathFromUtf8(rest);
    }
    if (value.front() == '/') return PathFromUtf8(value);
  }
  // Reached when the file is unreadable or has no usable entry, relative values included;
  // DesktopFolder then falls back to ~/Desktop.
  return {};
}

}  // namespace

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path DesktopFolder() {
  const std::filesystem::path home = HomeFolder();
  std::filesystem::path desktop = XdgDesktop(home);
  return desktop.empty() ? home / "Desktop" : desktop;
}

std::filesystem::path DefaultPackageFolder() {
  return DesktopFolder() / PathFromUtf8("Plexomar生成数据包");
}

std::string DefaultPackagePath(PackageFormat format, std::int64_t epochSeconds) {
  const std::filesystem::path folder = DefaultPackageFolder();
  std::error_code ec;
  // An error is not reported here. PackagePathProblem tries to make the folder again and returns
  // the reason.
  std::filesystem::create_directories(folder, ec);
  const std::string prefix = format == PackageFormat::BusinessAssistant ? "aliS" : "aliT";
  for (std::int64_t seconds = epochSeconds;; ++seconds) {
    const std::string stem = prefix + std::to_string(seconds);
    if (std::filesystem::exists(folder / (stem + ".csv"), ec) ||
        std::filesystem::exists(folder / stem, ec))
      continue;
    return Utf8Of(folder / (stem + ".csv"));
  }
}

std::string NextFreePackagePath(std::string_view path) {
  const PackagePathPieces pieces = SplitPackagePath(path);
  const std::string extension(path.substr(pieces.outputFolder.size() + pieces.baseName.size()));
  // "x_2" goes on as "x_3", not "x_2_2".
  std::string stem = pieces.baseName;
  // Only an all-digit tail after the last underscore is cut: "x_12" becomes "x", while "x_a" and
  // "x_" stay whole.
  const std::size_t mark = stem.find_last_of('_');
  if (mark != std::string::npos && mark + 1 < stem.size() &&
      stem.find_first_not_of("0123456789", mark + 1) == std::string::npos)
    stem.resize(mark);
  std::error_code ec;
  // Counting starts at 2 whatever number was cut off, so "x_9.csv" yields "x_2.csv" if that name
  // is free.
  for (int n = 2;; ++n) {
    const std::string base = pieces.outputFolder + stem + "_" + std::to_string(n);
    if (std::filesystem::exists(PathFromUtf8(base + extension), ec) ||
        std::filesystem::exists(PathFromUtf8(base), ec))
      continue;
    return base + extension;
  }
}

// Only appends the number, without looking at the disk or cutting an earlier suffix: part 2 of
// "x_2.csv" is "x_2_2.csv".
std::string PartPackagePath(std::string_view path, int part) {
  if (part <= 1) return std::string(path);
  const PackagePathPieces pieces = SplitPackagePath(path);
  const std::string_view extension =
      path.substr(pieces.outputFolder.size() + pieces.baseName.size());
  return pieces.ImageFolder() + "_" + std::to_string(part) + std::string(extension);
}

// "/a/b.c/x.tar.csv" gives folder "/a/b.c/" and base name "x"; callers recover the extension
// ".tar.csv" as whatever follows the two pieces. A bare ".csv" gives an empty base name, which
// PackagePathProblem rejects.
PackagePathPieces SplitPackagePath(std::string_view path) {
  PackagePathPieces pieces;
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  pieces.outputFolder = std::string(path.substr(0, nameStart));
  const std::string_view name = path.substr(nameStart);
  pieces.baseName = std::string(name.substr(0, name.find('.')));
  return pieces;
}

std::uintmax_t PackageSizeEstimate(int items) {
  // About 27 pictures of some 100 KB an item, and the record itself.
  constexpr std::uintmax_t kPerItem = std::uintmax_t{3} << 20;
  // 100 items come to 300 MB; a negative count is taken as 0.
  return kPerItem * static_cast<std::uintmax_t>(std::max(items, 0));
}

std::string PackageLinkProblem(const std::string& path) {
  // A link would have the package or its pictures written wherever it
  // points, outside the folder the user chose (with --force over any file).
  std::error_code error;
  if (std::filesystem::is_symlink(PathFromUtf8(path), error))
    return "数据包文件是符号链接，不会写到它指向的地方";
  if (std::filesystem::is_symlink(PathFromUtf8(SplitPackagePath(path).ImageFolder()), error))
    return "图片文件夹是符号链接，不会写到它指向的地方";
  return {};
}

std::string PackagePathProblem(const std::string& path, std::uintmax_t estimateBytes) {
  const PackagePathPieces pieces = SplitPackagePath(path);
  if (pieces.baseName.empty()) return "数据包路径没有文件名";
  const std::filesystem::path folder = PathFromUtf8(pieces.outputFolder);
  std::error_code error;
  // An empty folder means the current directory, so there is nothing to create.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return "无法建立文件夹（" + error.message() + "）";
  }
  if (std::filesystem::is_directory(PathFromUtf8(path), error)) return "这个位置是一个文件夹";
  if (std::string link = PackageLinkProblem(path); !link.empty()) return link;
  // Writing a file is the only sure test: permissions, read-only mounts and
  // special file systems all answer here. The name is random and the file
  // made exclusively, so nothing of the user's is ever touched.
  std::random_device random;
  const std::filesystem::path probe = (folder.empty() ? std::filesystem::path(".") : folder) /
                                      (".plexomar-write-test-" + std::to_string(random()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("文件夹不能写入（") + std::strerror(errno) + "）";
  const bool written = ::write(fd, "x", 1) == 1;
  // Kept at once, because close and unlink may overwrite errno before the message is built.
  const int saved = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!written) return std::string("文件夹不能写入（") + std::strerror(saved) + "）";
  // If the free space cannot be read, the check is skipped rather than refusing the path.
  const auto space = std::filesystem::space(folder.empty() ? "." : folder, error);
  if (!error && space.available < estimateBytes)
    return "磁盘空间不足（剩余 " + std::to_string(space.available >> 20) + " MB，约需 " +
           std::to_string(estimateBytes >> 20) + " MB）";
  return {};
}

std::string DescriptionPathProblem(const std::string& path, PackageFormat format) {
  if (format != PackageFormat::TaobaoCsv) return {};
  std::error_code error;
  const std::filesystem::path folder = PathFromUtf8(SplitPackagePath(path).ImageFolder());
  // Made absolute so that characters in parent folders count too, even when the given path is
  // relative.
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  const std::u8string text = (error ? folder : absolute).u8string();
  const std::string utf8(text.begin(), text.end());
  int dropped = 0;
  // The path passes only if fitting it to GBK returns it unchanged.
  if (IsValidUtf8(utf8) && FitToGbk(utf8, false, dropped) == utf8) return {};
  return "图片文件夹的路径中有 GBK 无法表示的字符，数据包里描述图片的地址会与磁盘上的不符";
}

}  // namespace plexomar
