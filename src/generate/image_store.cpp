#include "generate/image_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "generate/image_type.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {

std::string ImageStore::NewImageName(std::string_view title, std::string_view itemId) {
  // Clock, title and id alone repeat when one item names two images within a
  // millisecond (or two workers hold the same item), and the later file would
  // replace the earlier one. The count makes every text of the process unique.
  static std::atomic<unsigned long long> sequence{0};
  const unsigned long long number = sequence.fetch_add(1, std::memory_order_relaxed);
  std::string text = UnixTimestamp();
  text += title;
  text += itemId;
  text += '#';
  text += std::to_string(number);
  return Md5Hex(text);
}

std::string ImageStore::MainImageExtension() const {
  return format_ == PackageFormat::BusinessAssistant ? ".ali" : ".tbi";
}

std::filesystem::path ImageStore::MainImagePath(std::string_view name) const {
  return folder_ / (std::string(name) + MainImageExtension());
}

std::filesystem::path ImageStore::SalesImagePath(std::string_view name) const {
  return folder_ / (std::string(name) + ".tbi");
}

std::string ImageStore::FolderNameFromTitle(std::string_view title, PackageFormat format) {
  static constexpr std::string_view kDropped = "/\\.% :\t*?\"><|";
  std::string name;
  name.reserve(title.size());
  // Bytes that are no text would be written one way on disk and another in
  // the package: they go, with the replacement character that marks them.
  for (char c : ReplaceAll(SanitizeUtf8(title), "\xEF\xBF\xBD", "")) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F && kDropped.find(c) == std::string_view::npos) name += c;
  }
  // The CSV package is GBK: a character GBK lacks would be named there by a
  // character reference while the folder on disk holds the character itself,
  // and every picture of the description would point at nothing. Such
  // characters (and the replacement of bytes that were no text) are left
  // out of the name, so the package names exactly the folder on disk.
  int dropped = 0;
  if (format == PackageFormat::TaobaoCsv) name = FitToGbk(name, false, dropped);
  // A longer name than the file system takes would leave the pictures
  // unsaved while the description points at them: cut it by bytes, on the
  // start of a character.
  if (name.size() > kMaxFolderNameBytes) {
    std::size_t cut = kMaxFolderNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

std::filesystem::path ImageStore::DescriptionFolder(std::string_view title) const {
  return folder_ / FolderNameFromTitle(title, format_);
}

std::string ImageStore::DescriptionImageFileName(std::string_view address, std::string_view bytes) {
  return Md5Hex(address, true) + "." + SniffImageType(bytes);
}

std::string ImageStore::MainPictureEntry(std::string_view name, int position) {
  return std::string(name) + ":1:" + std::to_string(position) + ":|;";
}

std::string ImageStore::SalesPictureEntry(std::string_view name, std::string_view value) {
  return std::string(name) + ":2:0:" + std::string(value) + "|;";
}

bool ImageStore::IsWebAddress(std::string_view address) {
  const std::string head = AsciiLower(address.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

namespace {

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the file (not one that exists) and writes the bytes into it; a file
// that could not be written whole is removed.
bool CreateWith(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAllTo(fd, bytes);
  if (::close(fd) == 0 && written) return true;
  ::unlink(file.c_str());
  return false;
}

}  // namespace

bool ImageStore::WriteImageFile(const std::filesystem::path& file, std::string_view bytes) {
  // Pictures are read back while the run goes (a later use of the same
  // address copies them), so a file is never rewritten in place: a new one is
  // only read once it is complete, and one that exists is replaced by a whole
  // new file renamed over it, so a reader sees the old bytes or the new ones.
  if (CreateWith(file, bytes)) return true;
  if (errno != EEXIST) return false;
  static std::atomic<unsigned long long> sequence{0};
  std::filesystem::path part = file;
  part += ".part" + std::to_string(sequence.fetch_add(1, std::memory_order_relaxed));
  if (!CreateWith(part, bytes)) return false;
  if (::rename(part.c_str(), file.c_str()) == 0) return true;
  ::unlink(part.c_str());
  return false;
}

}  // namespace plexomar
