#pragma once
// Real pictures of the kinds a picture host and shops serve, for the fake
// marketplace and the tests: made at run time, so every size is at hand
// without files in the tree.

#include <string>
#include <vector>

namespace plexomar::fakesite {

enum class PictureKind { Jpeg, Png, PngWithAlpha, Gif, AnimatedGif, WebP, Bmp };

/// A width × height picture of the kind: a gradient that `seed` tells apart
/// (transparent at the left for PngWithAlpha; two frames for AnimatedGif).
std::string EncodedPicture(PictureKind kind, int width, int height, unsigned seed = 1);

/// Pixels that do not compress, as a PNG: a picture far over a size cap.
std::string NoisePng(int width, int height);

/// A PNG whose header claims width × height over a few bytes of data: a
/// reader that decodes before it looks at the size takes all that memory.
std::string PictureBomb(int width, int height);

/// A PNG of width × height, 8 bits a sample of the colour type (0 grey, 2
/// RGB), around rows already deflated.
std::string PngFile(int width, int height, int colourType, const std::string& deflated);

/// The colour of one pixel of an encoded picture (its bands, 0..255); empty
/// when it cannot be read.
std::vector<double> PixelAt(const std::string& bytes, int x, int y);

}  // namespace plexomar::fakesite
