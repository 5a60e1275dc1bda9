#include "generate/image_store.h"

#include <atomic>
#include <fstream>

#include "generate/image_type.h"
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

std::filesystem::path ImageStore::DescriptionFolder(std::string_view title) const {
  static constexpr std::string_view kDropped = "/\\.% :\t*?\"><|";
  std::string name;
  name.reserve(title.size());
  for (char c : title) {
    if (kDropped.find(c) == std::string_view::npos) name += c;
  }
  // A longer name than the file system takes would leave the pictures
  // unsaved while the description points at them: cut it by bytes, on the
  // start of a character.
  if (name.size() > kMaxFolderNameBytes) {
    std::size_t cut = kMaxFolderNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return folder_ / name;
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

bool ImageStore::WriteImageFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace plexomar
