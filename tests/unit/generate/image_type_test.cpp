/*
 * Checks how a picture's opening bytes become hex text and how that text picks a file type. The
 * table runs both functions on the same bytes, so a failure shows whether the text or the lookup
 * changed; the second test covers input longer than the ten bytes that are read.
 */
#include "generate/image_type.h"

#include <gtest/gtest.h>

#include <string>

namespace plexomar {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // Appending char by char keeps zero bytes, which several signatures contain.
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// A byte from 1 to 15 gives one hex digit but a zero byte gives two: 0D 0A 1A 0A reads DA1AA,
// while 00 10 reads 0010.
TEST(SniffImageType, SignatureTable) {
  struct Case {
    std::string bytes;
    std::string hex;
    std::string type;
  };
  const Case cases[] = {
      {Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}), "FFD8FFE00010", "jpg"},
      {Bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), "89504E47DA1AA", "png"},
      {Bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61}), "474946383961", "gif"},
      {Bytes({0x47, 0x49, 0x46, 0x38, 0x37, 0x61}), "474946383761", "gif"},
      {Bytes({0x52, 0x49, 0x46, 0x46, 0x24, 0, 0, 0, 0x57, 0x45, 0x42}), "52494646240000005745",
       "ani"},
      {Bytes({0x42, 0x4D, 0x36}), "424D36", "bmp"},
      {Bytes({0x4D, 0x4D, 0x00, 0x2A}), "4D4D002A", "tiff"},
      {Bytes({0x49, 0x49, 0x2A, 0x00}), "49492A00", "tiff"},
      {Bytes({0, 0, 0x10, 0, 0}), "0000100000", "tga"},
      {Bytes({0, 0, 1, 0, 1, 0, 0x20, 0x20}), "00001001002020", "ico"},
      {Bytes({0x46, 0x4F, 0x52, 0x4D}), "464F524D", "iff"},
      // Unknown kinds: the first ten hex characters and ".JPG".
      {"abcdef", "616263646566", "6162636465.JPG"},
      {Bytes({0x0A}), "A", "A.JPG"},
      {"", "", ".JPG"},
      {"<html><body>", "3C68746D6C3E3C626F64", "3C68746D6C.JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(ImageSignatureText(c.bytes), c.hex);
    EXPECT_EQ(SniffImageType(c.bytes), c.type);
  }
}

TEST(SniffImageType, OnlyTheFirstTenBytesCount) {
  std::string bytes(10, '\x01');
  bytes += "\xFF\xD8";
  EXPECT_EQ(ImageSignatureText(bytes), "1111111111");
  EXPECT_EQ(SniffImageType(bytes), "1111111111.JPG");
}

}  // namespace
}  // namespace plexomar
