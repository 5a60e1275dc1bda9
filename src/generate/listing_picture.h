#pragma once
// Pictures made fit for the listing tools and the listing site: they take
// JPEG, PNG and GIF only, at most a few megabytes a picture, and the site
// wants square main pictures of a good size. The picture host serves WebP
// and shops upload BMP and huge PNGs, so a picture may need converting,
// squaring or shrinking before it is stored.
//
// The work is done with libvips, which decodes a picture as it encodes the
// result (a strip at a time) instead of holding it whole. A picture is
// looked at by its header first: one that would not fit in memory as a
// whole (or a small file that claims to be huge) is refused before anything
// is decoded. A picture that needs nothing keeps its bytes as they came.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/app_settings.h"

namespace plexomar {

/// Where a picture goes: main pictures are squared when the settings ask;
/// SKU and description pictures only change format or size.
enum class PictureUse { Main, Other };

struct ReadyPicture {
  std::string bytes;    // what to store (empty when refused)
  std::string refused;  // why nothing can be stored ("图片过大", …); "" otherwise
  /// Squared or scaled for a main picture: not what another use of the same
  /// address wants.
  bool reshaped = false;
};

/// The most pixels a picture (or the square it becomes) may have; about
/// 120 MB in memory, were it ever held whole.
inline constexpr std::int64_t kMaxPicturePixels = 40'000'000;
/// The text of a picture refused for its size.
inline constexpr std::string_view kPictureTooLarge = "图片过大";

/// Whether MakeListingReady may change these bytes; told by their signature
/// and size alone, so it costs nothing. False for bytes of no picture kind.
bool NeedsListingWork(std::string_view bytes, const PictureSettings& settings, PictureUse use);

/// The picture as the listing tool takes it: converted to JPEG (quality 90,
/// transparency on white) unless it is JPEG, PNG or GIF; a main picture
/// padded on white to a square and scaled up to settings.minSide when asked;
/// re-encoded as JPEG at falling quality, then scaled down, until it is at
/// most settings.maxBytes. An animated GIF and bytes of no picture kind come
/// back as they are. Safe to call from any thread.
ReadyPicture MakeListingReady(std::string bytes, const PictureSettings& settings, PictureUse use);

/// Lets go of what the picture library keeps for the calling thread; a
/// thread that made pictures ready calls it as it ends.
void EndPictureThread();

struct PictureSize {
  int width = 0;
  int height = 0;
  bool known = false;  // the header could be read
};
/// The picture's size from its header, without decoding it.
PictureSize ReadPictureSize(std::string_view bytes);

}  // namespace plexomar
