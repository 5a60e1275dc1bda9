#pragma once
// Tells an image's kind from its first bytes, as a short text used as a file
// extension. Bytes of no known kind give a longer text ending in ".JPG", which
// the description step takes as the sign to fetch the image once more.

#include <string>
#include <string_view>

namespace plexomar {

/// The first ten bytes as hex text: each byte in uppercase without a leading
/// zero ("A" for 10, "AB" for 171), a zero byte as "00".
std::string ImageSignatureText(std::string_view bytes);

/// "jpg", "tga", "gif", "png", "bmp", "tiff", "ico", "iff", "ani", or the
/// signature text followed by ".JPG".
std::string SniffImageType(std::string_view bytes);

/// "jpeg", "png", "gif", "webp" or "bmp" when the bytes open with that
/// format's signature; "" for anything else (an error page, an empty body).
/// Only these are kept as pictures: the listing tools show no other kind.
std::string_view PictureFormat(std::string_view bytes);

}  // namespace plexomar
