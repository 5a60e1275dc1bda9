#pragma once
// The user's settings as the settings page holds them (and options.ini stores them).

#include <string>

#include "model/seller_rules.h"

namespace plexomar {

enum class PackageFormat { BusinessAssistant = 4, TaobaoCsv = 5 };

/// How a run treats hyperlinks in descriptions.
enum class HyperlinkMode { Keep = 1, Remove = 2, Replace = 3 };

/// Bounds of the picture settings a file may set; a value outside takes the default.
inline constexpr int kMaxPictureSide = 5000;
inline constexpr long long kMinPictureBytes = 100000;

/// What the run does to pictures before it stores them (options.ini [PICTURES]).
struct PictureSettings {
  /// Pictures the listing tools do not take (WebP, BMP) become JPEG.
  bool convert = true;           // PICTURES/convert
  bool square = false;           // PICTURES/square: main pictures padded to a square
  int minSide = 0;               // PICTURES/min_side: main pictures scaled up to it (px)
  long long maxBytes = 3000000;  // PICTURES/max_bytes: larger pictures re-encoded

  bool operator==(const PictureSettings&) const = default;
};

struct AppSettings {
  bool downloadDescriptionImages = false;  // DL_PIC/download
  bool autoConvertSalesProps = false;      // DL_PIC/zdyz
  HyperlinkMode hyperlinkMode = HyperlinkMode::Remove;  // DL_PIC/qcl
  std::string hyperlinkReplacement;        // DL_PIC/qcllr
  std::string attributeMapping;            // DL_PIC/pp: "1688名==淘宝名\r\n" lines
  PackageFormat packageFormat = PackageFormat::TaobaoCsv;  // SAVE/type
  SellerRules rules;                                       // RULES/*
  // COLLECT/page_pause_ms: the pause after each list page's answer of a shop
  // add (a random part of up to half of it comes on top); 0 to 600000.
  int pagePauseMs = 1000;
  PictureSettings pictures;                                // PICTURES/*
};

inline constexpr int kMaxPagePauseMs = 600000;

}  // namespace plexomar
