#pragma once
// The settings of watching the source, kept in options.ini under [WATCH]:
// how big a stock change must be to be reported, and the window's automatic
// check. A missing or unreadable value takes its default.

#include <filesystem>
#include <string_view>

namespace plexomar {

inline constexpr std::string_view kWatchSection = "WATCH";

struct WatchSettings {
  /// A stock change smaller than this many percent of the old stock is not reported.
  int stockChangePercent = 50;
  /// The window checks every this many hours while it is open; 0: never by itself.
  int autoCheckHours = 0;
  bool operator==(const WatchSettings&) const = default;
};

WatchSettings LoadWatchSettings(const std::filesystem::path& file);
bool SaveWatchSettings(const std::filesystem::path& file, const WatchSettings& settings);

}  // namespace plexomar
