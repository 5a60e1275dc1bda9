/*
 * Checks, from a table of addresses, that FullSizePictureAddress cuts the picture host's size and
 * format suffixes back to the original file name and returns other addresses unchanged.
 */
#include "generate/picture_address.h"

#include <gtest/gtest.h>

namespace plexomar {
namespace {

// Suffixes follow the real extension after an underscore or a dot and may be stacked:
// .jpg_400x400q90.jpg_.webp goes back to .jpg in one call. An extension in the host name or in a
// folder does not count, and a query at the end leaves the address as given.
TEST(FullSizePictureAddress, HostSuffixesLeadToTheOriginal) {
  const std::string base = "https://cbu01.alicdn.com/img/ibank/O1CN01ab_!!2200-0-cib";
  const struct {
    std::string given, full;
  } cases[] = {
      {base + ".jpg_400x400.jpg", base + ".jpg"},
      {base + ".jpg_400x400q90.jpg_.webp", base + ".jpg"},
      {base + ".jpg_.webp", base + ".jpg"},
      {base + ".PNG_b.jpg", base + ".PNG"},
      {base + ".summ.jpg", base + ".jpg"},
      {base + ".search.jpg", base + ".jpg"},
      {base + ".310x310.jpg", base + ".jpg"},
      {base + ".gif", base + ".gif"},
      {base + ".jpeg_60x60.jpg", base + ".jpeg"},
      // No host suffix, or not the host's: as given.
      {"http://127.0.0.1:8080/img/ibank/2026/1_main1.jpg",
       "http://127.0.0.1:8080/img/ibank/2026/1_main1.jpg"},
      {"https://a.example/x.jpg/y.png", "https://a.example/x.jpg/y.png"},
      {"https://a.example/x.2024.jpg", "https://a.example/x.2024.jpg"},
      {"https://a.example/x.jpgz", "https://a.example/x.jpgz"},
      {base + ".jpg_400x400.jpg?sign=1", base + ".jpg_400x400.jpg?sign=1"},
      {"https://img.jpg.example/a.png", "https://img.jpg.example/a.png"},
      {"https://a.example/a.webp", "https://a.example/a.webp"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FullSizePictureAddress(c.given), c.full) << c.given;
}

}  // namespace
}  // namespace plexomar
