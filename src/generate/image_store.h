#pragma once
// Where a run keeps its images and how they are named. The image folder lies
// beside the package file and has the file's name without its extension; the
// records name the files in their picture field.
//
// Picture field entries (each ends with "|;"):
//   main image             name ":1:" position ":|;"   (position counted from 0)
//   sales-attribute image  name ":2:0:" value "|;"

#include <filesystem>
#include <string>
#include <string_view>

#include "model/app_settings.h"

namespace plexomar {

class ImageStore {
 public:
  /// The longest file name the usual file systems take, in bytes.
  static constexpr std::size_t kMaxFolderNameBytes = 255;

  ImageStore(std::filesystem::path imageFolder, PackageFormat format)
      : folder_(std::move(imageFolder)), format_(format) {}

  const std::filesystem::path& Folder() const { return folder_; }

  /// A fresh image name: the MD5 (32 lowercase hex characters) of the
  /// millisecond clock, the title and the item id, with a process-wide count
  /// mixed in so that two names of one run never collide, however fast they come.
  static std::string NewImageName(std::string_view title, std::string_view itemId);

  /// ".tbi" for the Taobao Assistant package, ".ali" for the Business Assistant one.
  std::string MainImageExtension() const;
  std::filesystem::path MainImagePath(std::string_view name) const;
  /// Sales-attribute pictures always take ".tbi".
  std::filesystem::path SalesImagePath(std::string_view name) const;

  /// The folder of the item's description images: below Folder(), named by
  /// FolderNameFromTitle (the image folder itself when nothing is left).
  std::filesystem::path DescriptionFolder(std::string_view title) const;
  /// The title without the characters that a file name cannot hold or that
  /// would leave the folder, without control characters, without what the
  /// package's encoding cannot carry (GBK for the CSV package), cut to
  /// kMaxFolderNameBytes on a character boundary.
  static std::string FolderNameFromTitle(std::string_view title, PackageFormat format);
  /// Short MD5 of the image address, a point, and the kind sniffed from the bytes.
  static std::string DescriptionImageFileName(std::string_view address, std::string_view bytes);

  static std::string MainPictureEntry(std::string_view name, int position);
  static std::string SalesPictureEntry(std::string_view name, std::string_view value);

  /// True for the http and https addresses that image downloads may fetch;
  /// a page must not make the program read local files or other schemes.
  static bool IsWebAddress(std::string_view address);

  /// Writes the bytes as they are, replacing a file of that name at once (a
  /// reader sees the old file or the new one, never a part). False when the
  /// file cannot be written.
  static bool WriteImageFile(const std::filesystem::path& file, std::string_view bytes);

 private:
  std::filesystem::path folder_;
  PackageFormat format_;
};

}  // namespace plexomar
