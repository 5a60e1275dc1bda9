/*
 * Runs generated pictures through MakeListingReady and reads the result back to check its format,
 * size and pixels. The settings say whether to convert, square or cap a picture, and the use
 * decides whether squaring applies to it. A picture that needs no change must come back byte for
 * byte, and one that cannot be processed comes back with a reason and no bytes.
 */
#include "generate/listing_picture.h"

#include <gtest/gtest.h>

#include "fakesite/picture_kinds.h"
#include "generate/image_type.h"

namespace plexomar {
namespace {

using fakesite::EncodedPicture;
using fakesite::PictureKind;

// The expected side is the largest of width, height and minSide: 300 x 200 with 800 gives 800,
// 1000 x 500 with 800 gives 1000, and 120 x 300 with 0 gives 300.
PictureSettings Squared(int minSide) {
  PictureSettings settings;
  settings.square = true;
  settings.minSide = minSide;
  return settings;
}

PictureSettings Unconverted() {
  PictureSettings settings;
  settings.convert = false;
  return settings;
}

TEST(MakeListingReady, FormatsAndShapes) {
  const struct Case {
    const char* what;
    PictureKind kind;
    int width, height;
    PictureSettings settings;
    PictureUse use;
    bool asCame;  // the bytes unchanged
    std::string_view format;
    int outWidth, outHeight;
  } cases[] = {
      {"JPEG by default",
       PictureKind::Jpeg,
       300,
       200,
       {},
       PictureUse::Main,
       true,
       "jpeg",
       300,
       200},
      {"PNG by default", PictureKind::Png, 300, 200, {}, PictureUse::Main, true, "png", 300, 200},
      {"GIF by default", PictureKind::Gif, 30, 20, {}, PictureUse::Other, true, "gif", 30, 20},
      {"WebP converted", PictureKind::WebP, 64, 48, {}, PictureUse::Other, false, "jpeg", 64, 48},
      {"BMP converted", PictureKind::Bmp, 41, 30, {}, PictureUse::Main, false, "jpeg", 41, 30},
      {"WebP left when asked", PictureKind::WebP, 64, 48, Unconverted(), PictureUse::Main, true,
       "webp", 64, 48},
      {"main squared and scaled up", PictureKind::Jpeg, 300, 200, Squared(800), PictureUse::Main,
       false, "jpeg", 800, 800},
      {"tall main squared", PictureKind::Png, 120, 300, Squared(0), PictureUse::Main, false, "jpeg",
       300, 300},
      {"square main of the size kept", PictureKind::Jpeg, 900, 900, Squared(800), PictureUse::Main,
       true, "jpeg", 900, 900},
      {"never scaled down", PictureKind::Png, 1000, 500, Squared(800), PictureUse::Main, false,
       "jpeg", 1000, 1000},
      {"SKU picture not squared", PictureKind::Jpeg, 300, 200, Squared(800), PictureUse::Other,
       true, "jpeg", 300, 200},
      {"SKU WebP only converted", PictureKind::WebP, 64, 48, Squared(800), PictureUse::Other, false,
       "jpeg", 64, 48},
      {"animated GIF as it is", PictureKind::AnimatedGif, 40, 20, Squared(800), PictureUse::Main,
       true, "gif", 40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = EncodedPicture(c.kind, c.width, c.height);
    const ReadyPicture ready = MakeListingReady(bytes, c.settings, c.use);
    EXPECT_EQ(ready.refused, "");
    // Checked in both directions: a picture that should change fails here if its bytes come back
    // untouched.
    EXPECT_EQ(ready.bytes == bytes, c.asCame);
    EXPECT_EQ(PictureFormat(ready.bytes), c.format);
    const PictureSize size = ReadPictureSize(ready.bytes);
    // The width and height mean something only when the size could be read, so the case stops here
    // otherwise.
    ASSERT_TRUE(size.known);
    EXPECT_EQ(size.width, c.outWidth);
    EXPECT_EQ(size.height, c.outHeight);
    // Only a change of dimensions in a main picture counts as reshaping; WebP turned into JPEG at
    // the same size does not.
    EXPECT_EQ(ready.reshaped,
              c.use == PictureUse::Main && (c.outWidth != c.width || c.outHeight != c.height));
  }
}

TEST(MakeListingReady, TransparencyAndPaddingAreWhite) {
  // Clear at its left edge; 40 × 20 becomes 40 × 40 with 10 rows of white above.
  const ReadyPicture ready = MakeListingReady(EncodedPicture(PictureKind::PngWithAlpha, 40, 20),
                                              Squared(0), PictureUse::Main);
  // JPEG has no transparency, so the clear pixels must have been given a colour by now.
  ASSERT_EQ(PictureFormat(ready.bytes), "jpeg");
  // The picture fills rows 10 to 29 of the square: (20, 2) lies in the added padding and (0, 20)
  // on the picture's own clear edge.
  for (auto [x, y] : {std::pair{20, 2}, std::pair{0, 20}}) {
    const std::vector<double> pixel = fakesite::PixelAt(ready.bytes, x, y);
    ASSERT_EQ(pixel.size(), 3u);
    // JPEG is lossy, so white is tested as nearly 255 in each band, not exactly.
    for (double band : pixel) EXPECT_GT(band, 240) << x << "," << y;
  }
  // The solid right side keeps its colour.
  EXPECT_LT(fakesite::PixelAt(ready.bytes, 39, 20).at(2), 200);
}

TEST(MakeListingReady, SizeCapLowersQualityThenSize) {
  PictureSettings settings;
  settings.maxBytes = 150000;
  const std::string noise = fakesite::NoisePng(900, 700);
  // The source must be far above the 150,000 byte cap, or the test would pass without any
  // shrinking.
  ASSERT_GT(noise.size(), 1000000u);
  const ReadyPicture ready = MakeListingReady(noise, settings, PictureUse::Other);
  ASSERT_EQ(ready.refused, "");
  EXPECT_EQ(PictureFormat(ready.bytes), "jpeg");
  EXPECT_LE(ready.bytes.size(), 150000u);
  EXPECT_GT(ready.bytes.size(), 50000u);  // it did not shrink to a thumbnail
}

// The limit applies to the result as well as the source: 7000 x 100 is only 700,000 pixels, but
// squared it would be 49 million. The 20,000 px picture passes under default settings because
// nothing has to be decoded.
TEST(MakeListingReady, HugeOrUnreadablePicturesAreRefused) {
  const struct {
    const char* what;
    std::string bytes;
    PictureSettings settings;
    std::string_view refused;
  } cases[] = {
      {"20,000 px square", fakesite::PictureBomb(20000, 20000), Squared(0), kPictureTooLarge},
      {"huge, needing nothing: not even opened", fakesite::PictureBomb(20000, 20000), {}, ""},
      {"squares to too many pixels", fakesite::PictureBomb(7000, 100), Squared(0),
       kPictureTooLarge},
      {"a broken WebP",
       EncodedPicture(PictureKind::WebP, 64, 48).substr(0, 40),
       {},
       "图片无法读取"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadyPicture ready = MakeListingReady(c.bytes, c.settings, PictureUse::Main);
    EXPECT_EQ(ready.refused, c.refused);
    // Empty bytes are required only with a refusal; the huge picture that needs nothing keeps its
    // own.
    if (!c.refused.empty()) {
      EXPECT_EQ(ready.bytes, "");
    }
  }
}

}  // namespace
}  // namespace plexomar
