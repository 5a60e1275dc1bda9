/*
 * Loads and saves the watch settings as two separate ini values. Loading passes each text through
 * NumberOr, so bad input costs only its own setting.
 */
#include "model/watch_settings.h"

#include <charconv>
#include <string>

#include "model/ini_file.h"

namespace plexomar {
namespace {

// The whole text must be a number: "50%" or "" gives the fallback. A number outside low..high is
// not clamped but replaced too.
int NumberOr(const std::string& text, int fallback, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return fallback;
  return value;
}

}  // namespace

WatchSettings LoadWatchSettings(const std::filesystem::path& file) {
  WatchSettings settings;
  settings.stockChangePercent = NumberOr(ReadIniValue(file, kWatchSection, "stock_change_percent"),
                                         settings.stockChangePercent, 1, 100000);
  settings.autoCheckHours =
      NumberOr(ReadIniValue(file, kWatchSection, "auto_check_hours"), 0, 0, 24 * 365);
  return settings;
}

bool SaveWatchSettings(const std::filesystem::path& file, const WatchSettings& settings) {
  // A failed first write skips the second; a failed second leaves the first in place.
  return WriteIniValue(file, kWatchSection, "stock_change_percent",
                       std::to_string(settings.stockChangePercent)) &&
         WriteIniValue(file, kWatchSection, "auto_check_hours",
                       std::to_string(settings.autoCheckHours));
}

}  // namespace plexomar
