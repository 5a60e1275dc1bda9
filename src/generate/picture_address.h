#pragma once
// The picture host serves every picture in many sizes and formats, each a
// suffix on the address of the original: "….jpg_400x400.jpg",
// "….jpg_400x400q90.jpg_.webp", "….jpg_.webp", "….summ.jpg", "….310x310.jpg".
// Item pages name thumbnails that way; a listing wants the original.

#include <string>
#include <string_view>

namespace plexomar {

/// The address of the picture in full size: up to its first ".jpg", ".jpeg",
/// ".png" or ".gif" (any case), without a ".summ", ".search" or ".WxH" before
/// it. An address with a query, or without such a suffix, comes back as it is.
std::string FullSizePictureAddress(std::string_view address);

}  // namespace plexomar
