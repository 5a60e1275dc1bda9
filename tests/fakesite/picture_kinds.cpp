/*
 * Makes encoded pictures in memory: gradients in several formats, noise, and PNG files put
 * together by hand. EncodedPicture paints a gradient chosen by the seed and gives it to libvips
 * for encoding, or to Bmp, which writes the bytes itself. PngFile wraps ready-compressed data in
 * PNG chunks, and PictureBomb uses it to claim a far larger picture than the data holds. The
 * public functions that use libvips start it first, and PixelAt decodes a picture again to read a
 * single point.
 */
#include "fakesite/picture_kinds.h"

#include <zlib.h>

#include <cstdint>
#include <mutex>
#include <vector>
#include <vips/vips8>

namespace plexomar::fakesite {
namespace {

// Several threads may ask for pictures at once; call_once lets one of them initialise the library
// while the others wait.
void StartVips() {
  static std::once_flag once;
  std::call_once(once, [] { vips_init("fakesite"); });
}

// The suffix selects the format. libvips allocates the buffer and leaves it to the caller, so the
// bytes are copied before g_free.
std::string Saved(const vips::VImage& image, const char* suffix) {
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix, &buffer, &size);
  std::string bytes(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

// The ramp adds 0 to 120 from left to right to a base of at most 127 per band, so the sum stays
// within 247 and the cast clips nothing. Seed 1 gives the base 53, 97, 31; seeds 128 apart give
// the same picture.
vips::VImage Gradient(int width, int height, unsigned seed) {
  const std::vector<double> base{static_cast<double>(seed * 53 % 128),
                                 static_cast<double>(seed * 97 % 128),
                                 static_cast<double>(seed * 31 % 128)};
  vips::VImage across = vips::VImage::grey(width, height) * 120;
  return (vips::VImage::bandjoin(std::vector<vips::VImage>{across, across, across}) + base)
      .cast(VIPS_FORMAT_UCHAR);
}

std::string LittleEndian(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// BMP has no saver in every build of the picture library; its plain form is a
// header and the rows, bottom up, in BGR.
std::string Bmp(const vips::VImage& rgb) {
  const int width = rgb.width(), height = rgb.height();
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const int row = (width * 3 + 3) / 4 * 4;
  std::size_t size = 0;
  // The indexing below relies on three tightly packed 8-bit bands, which Gradient delivers. The
  // buffer is the caller's to free.
  auto* pixels = static_cast<unsigned char*>(rgb.write_to_memory(&size));
  std::string data;
  for (int y = height - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
      line += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
    line.resize(static_cast<std::size_t>(row), '\0');
    data += line;
  }
  g_free(pixels);
  // The fields before the pixels add up to 54 bytes, 14 of file header and 40 of picture header. A
  // 5 by 2 picture has 32 bytes of rows and a total of 86. The positive height is what marks the
  // rows as bottom up.
  const auto total = static_cast<std::uint32_t>(54 + data.size());
  return "BM" + LittleEndian(total, 4) + LittleEndian(0, 4) + LittleEndian(54, 4) +
         LittleEndian(40, 4) + LittleEndian(static_cast<std::uint32_t>(width), 4) +
         LittleEndian(static_cast<std::uint32_t>(height), 4) + LittleEndian(1, 2) +
         LittleEndian(24, 2) + LittleEndian(0, 4) +
         LittleEndian(static_cast<std::uint32_t>(data.size()), 4) + LittleEndian(2835, 4) +
         LittleEndian(2835, 4) + LittleEndian(0, 4) + LittleEndian(0, 4) + data;
}

// The checksum covers the type and the data but not the length, and the length counts the data
// alone.
std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return BigEndian(static_cast<std::uint32_t>(data.size())) + body +
         BigEndian(static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string EncodedPicture(PictureKind kind, int width, int height, unsigned seed) {
  StartVips();
  const vips::VImage rgb = Gradient(width, height, seed);
  switch (kind) {
    case PictureKind::Jpeg:
      return Saved(rgb, ".jpg");
    case PictureKind::Png:
      return Saved(rgb, ".png");
    case PictureKind::PngWithAlpha: {
      // Clear at the left edge, solid at the right.
      const vips::VImage alpha = (vips::VImage::grey(width, height) * 255).cast(VIPS_FORMAT_UCHAR);
      return Saved(rgb.bandjoin(alpha), ".png");
    }
    case PictureKind::Gif:
      return Saved(rgb, ".gif");
    case PictureKind::AnimatedGif: {
      // The frames are stacked in one tall image, and page-height tells the saver where to cut:
      // two frames of height 10 make an image 20 high. The next seed makes the second frame
      // differ.
      vips::VImage frames = rgb.join(Gradient(width, height, seed + 1), VIPS_DIRECTION_VERTICAL);
      // Metadata may be set only on an image that is not shared, hence the copy first.
      frames = frames.copy();
      frames.set("page-height", height);
      return Saved(frames, ".gif");
    }
    case PictureKind::WebP:
      return Saved(rgb, ".webp");
    case PictureKind::Bmp:
      return Bmp(rgb);
  }
  return {};
}

std::string NoisePng(int width, int height) {
  StartVips();
  const vips::VImage noise =
      vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 80.0));
  // The three bands come from one noise plane, turned and mirrored so that they differ. Noise
  // hardly compresses, so the file size grows with the area.
  const vips::VImage grey = (noise + 0).cast(VIPS_FORMAT_UCHAR);
  return Saved(vips::VImage::bandjoin(std::vector<vips::VImage>{
                   grey, grey.rot180(), grey.flip(VIPS_DIRECTION_HORIZONTAL)}),
               ".png");
}

// One value per band; empty when the bytes cannot be decoded or the point lies outside the
// picture.
std::vector<double> PixelAt(const std::string& bytes, int x, int y) {
  StartVips();
  try {
    return vips::VImage::new_from_buffer(bytes, "").getpoint(x, y);
  } catch (const vips::VError&) {
    return {};
  }
}

std::string PictureBomb(int width, int height) {
  // A single grey row: one filter byte and width zero pixels, so 1001 bytes for a width of 1000.
  // The header still announces the full height.
  std::string raw(static_cast<std::size_t>(width) + 1, '\0');
  // compressBound gives the worst case; compress2 puts the real size in packedSize, and the string
  // is then cut to it.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  return PngFile(width, height, 0, packed);
}

// The data must already be a zlib stream of filtered rows with 8 bits per sample; it is not
// checked against the width, height or colour type.
std::string PngFile(int width, int height, int colourType, const std::string& deflated) {
  const std::string header = BigEndian(static_cast<std::uint32_t>(width)) +
                             BigEndian(static_cast<std::uint32_t>(height)) +
                             std::string{'\x08', static_cast<char>(colourType), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
         PngChunk("IDAT", deflated) + PngChunk("IEND", "");
}

}  // namespace plexomar::fakesite
