/*
 * Recognises image kinds from leading bytes in two independent ways: SniffImageType compares a hex
 * text with a table of prefixes, while PictureFormat compares the raw bytes. Their answers are not
 * interchangeable, since a JPEG is "jpg" to the first and "jpeg" to the second.
 */
#include "generate/image_type.h"

#include <array>

namespace plexomar {

std::string ImageSignatureText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  const std::size_t count = bytes.size() < 10 ? bytes.size() : 10;
  for (std::size_t i = 0; i < count; ++i) {
    // Plain char may be signed, and a byte such as 0xFF would then be negative and fail as an
    // index.
    const auto value = static_cast<unsigned char>(bytes[i]);
    if (value == 0) {
      text += "00";
    } else if (value < 16) {
      text += kDigits[value];
    } else {
      text += kDigits[value >> 4];
      text += kDigits[value & 15];
    }
  }
  return text;
}

std::string SniffImageType(std::string_view bytes) {
  const std::string hex = ImageSignatureText(bytes);
  const auto startsWith = [&hex](std::string_view prefix) {
    return std::string_view(hex).substr(0, prefix.size()) == prefix;
  };
  // Prefixes follow the signature text's spelling, not plain hex: bytes 00 00 01 00 01 00 20 20
  // read "00001001002020".
  struct Row {
    std::string_view prefix;
    std::string_view type;
  };
  // Order matters: the first row that holds decides.
  static constexpr std::array<Row, 11> kTable{{
      {"FFD8", "jpg"},
      {"0000100000", "tga"},
      {"474946383961", "gif"},
      {"474946383761", "gif"},
      {"89504E47", "png"},
      {"424D", "bmp"},
      {"4D4D", "tiff"},
      {"4949", "tiff"},
      {"00001001002020", "ico"},
      {"464F524D", "iff"},
      {"52494646", "ani"},
  }};
  for (const Row& row : kTable) {
    if (startsWith(row.prefix)) return std::string(row.type);
  }
  // Ten characters of hex, not ten bytes: "<html>" gives "3C68746D6C.JPG", and empty input gives
  // ".JPG".
  return hex.substr(0, 10) + ".JPG";
}

std::string_view PictureFormat(std::string_view bytes) {
  // The size is checked first because substr throws when its start lies past the end.
  const auto opens = [bytes](std::string_view signature, std::size_t at = 0) {
    return bytes.size() >= at + signature.size() && bytes.substr(at, signature.size()) == signature;
  };
  using namespace std::string_view_literals;
  if (opens("\xFF\xD8\xFF"sv)) return "jpeg";
  if (opens("\x89PNG\r\n\x1A\n"sv)) return "png";
  if (opens("GIF87a"sv) || opens("GIF89a"sv)) return "gif";
  // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
  if (opens("RIFF"sv) && opens("WEBP"sv, 8)) return "webp";
  // "BM" alone opens plenty of text; the header's reserved words are zero.
  if (opens("BM"sv) && bytes.size() >= 14 && bytes.substr(6, 4) == "\0\0\0\0"sv) return "bmp";
  return "";
}

}  // namespace plexomar
