#include "generate/listing_picture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>
#include <vips/vips8>

#include "generate/image_type.h"

namespace plexomar {
namespace {

constexpr int kQuality = 90;
// A picture over the size cap tries these before it loses pixels.
constexpr int kFallingQualities[] = {80, 70, 60, 50};
constexpr int kShrinkQuality = 75;
// Smaller than this a picture is of no use to a listing: refused instead.
constexpr int kSmallestSide = 64;
constexpr std::string_view kUnreadable = "图片无法读取";

// Only the loaders of the kinds PictureFormat lets through may run: libvips
// would otherwise hand any bytes to whatever loader claims them (BMP goes
// through ImageMagick, which reads far more than pictures).
constexpr const char* kAllowedLoaders[] = {
    "VipsForeignLoadJpegBuffer", "VipsForeignLoadPngBuffer",    "VipsForeignLoadNsgifBuffer",
    "VipsForeignLoadWebpBuffer", "VipsForeignLoadMagickBuffer",
};

bool StartVips() {
  static bool started = false;
  static std::once_flag once;
  std::call_once(once, [] {
    if (vips_init("plexomar") != 0) return;
    // Each picture is decoded once per encoding and never asked for again:
    // the operation cache would only hold memory. One thread a picture, as
    // the pool beside the picture thread is the parallelism.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_concurrency_set(1);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : kAllowedLoaders) vips_operation_block_set(loader, FALSE);
    started = true;
  });
  return started;
}

bool Listed(std::string_view format) {
  return format == "jpeg" || format == "png" || format == "gif";
}

// Read front to back once: the decoder hands out strips as the encoder asks
// for them, so nothing holds the whole picture. The bytes must outlive it.
vips::VImage Open(std::string_view bytes) {
  return vips::VImage::new_from_buffer(
      bytes.data(), bytes.size(), "",
      vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

int Pages(const vips::VImage& image) {
  return image.get_typeof("n-pages") != 0 ? image.get_int("n-pages") : 1;
}

// What becomes of the picture: padded to `side` (0: not), then scaled.
struct Shape {
  int width = 0, height = 0;
  int side = 0;
  double scale = 1;
  std::int64_t Pixels(double extra = 1) const {
    const double w = (side ? side : width) * scale * extra;
    const double h = (side ? side : height) * scale * extra;
    return static_cast<std::int64_t>(w * h);
  }
  int LongSide(double extra) const {
    return static_cast<int>((side ? side : std::max(width, height)) * scale * extra);
  }
};

vips::VImage Shaped(vips::VImage image, const Shape& shape, double extra) {
  const std::vector<double> white{255, 255, 255};
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB)
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.has_alpha()) image = image.flatten(vips::VImage::option()->set("background", white));
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  if (shape.side > 0 && (shape.side != image.width() || shape.side != image.height()))
    image = image.embed(
        (shape.side - image.width()) / 2, (shape.side - image.height()) / 2, shape.side, shape.side,
        vips::VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", white));
  const double scale = shape.scale * extra;
  if (scale != 1) image = image.resize(scale);
  return image;
}

std::string Jpeg(std::string_view bytes, const Shape& shape, double extra, int quality) {
  void* buffer = nullptr;
  std::size_t size = 0;
  Shaped(Open(bytes), shape, extra)
      .write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", quality));
  std::string out(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return out;
}

// Encodes the shape, then lower qualities, then smaller sizes, until it fits
// in maxBytes; "" when even a thumbnail would not. Every try decodes the
// bytes afresh: a picture read front to back is read once.
std::string Fitted(std::string_view bytes, const Shape& shape, std::size_t maxBytes) {
  std::string out = Jpeg(bytes, shape, 1, kQuality);
  for (int quality : kFallingQualities) {
    if (out.size() <= maxBytes) return out;
    out = Jpeg(bytes, shape, 1, quality);
  }
  double extra = 1;
  while (out.size() > maxBytes) {
    // Bytes go roughly with the pixels: aim a little under the cap.
    const double ratio = std::sqrt(static_cast<double>(maxBytes) / static_cast<double>(out.size()));
    extra *= std::clamp(ratio * 0.9, 0.25, 0.9);
    if (shape.LongSide(extra) < kSmallestSide) return {};
    out = Jpeg(bytes, shape, extra, kShrinkQuality);
  }
  return out;
}

ReadyPicture Refused(std::string_view why) {
  ReadyPicture ready;
  ready.refused = why;
  return ready;
}

// The main picture's shape by the settings; `changes` when it is not the
// picture as it came.
Shape MainShape(int width, int height, const PictureSettings& settings, bool& changes) {
  Shape shape{width, height};
  int side = std::min(width, height);
  if (settings.square) {
    shape.side = std::max(width, height);
    side = shape.side;
    changes = width != height;
  }
  if (settings.minSide > side && side > 0) {
    shape.scale = static_cast<double>(settings.minSide) / side;
    changes = true;
  }
  return shape;
}

}  // namespace

bool NeedsListingWork(std::string_view bytes, const PictureSettings& settings, PictureUse use) {
  const std::string_view format = PictureFormat(bytes);
  if (format.empty()) return false;
  if (settings.convert && !Listed(format)) return true;
  if (static_cast<long long>(bytes.size()) > settings.maxBytes) return true;
  return use == PictureUse::Main && (settings.square || settings.minSide > 0);
}

ReadyPicture MakeListingReady(std::string bytes, const PictureSettings& settings, PictureUse use) {
  ReadyPicture ready;
  const std::string_view format = PictureFormat(bytes);
  if (!NeedsListingWork(bytes, settings, use)) {
    ready.bytes = std::move(bytes);
    return ready;
  }
  // A listed kind that cannot be worked on is still better stored as it came.
  const auto unreadable = [&] {
    if (!Listed(format)) return Refused(kUnreadable);
    ready.bytes = std::move(bytes);
    return ready;
  };
  if (!StartVips()) return unreadable();
  try {
    const vips::VImage head = Open(bytes);
    const int width = head.width(), height = head.height();
    if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels)
      return Refused(kPictureTooLarge);
    // Its frames are the picture: a JPEG of the first one would not be.
    if (format == "gif" && Pages(head) > 1) {
      ready.bytes = std::move(bytes);
      return ready;
    }
    bool reshape = false;
    const Shape shape = use == PictureUse::Main ? MainShape(width, height, settings, reshape)
                                                : Shape{width, height};
    if (shape.Pixels() > kMaxPicturePixels) return Refused(kPictureTooLarge);
    const bool convert = settings.convert && !Listed(format);
    const auto maxBytes = static_cast<std::size_t>(settings.maxBytes);
    if (!reshape && !convert && bytes.size() <= maxBytes) {
      ready.bytes = std::move(bytes);
      return ready;
    }
    ready.reshaped = reshape;
    ready.bytes = Fitted(bytes, shape, maxBytes);
    if (ready.bytes.empty()) return Refused(kPictureTooLarge);
    return ready;
  } catch (const vips::VError&) {
    vips_error_clear();
    return unreadable();
  }
}

void EndPictureThread() { vips_thread_shutdown(); }

PictureSize ReadPictureSize(std::string_view bytes) {
  PictureSize size;
  if (PictureFormat(bytes).empty() || !StartVips()) return size;
  try {
    const vips::VImage head = Open(bytes);
    size.width = head.width();
    size.height = head.height();
    size.known = true;
  } catch (const vips::VError&) {
    vips_error_clear();
  }
  return size;
}

}  // namespace plexomar
