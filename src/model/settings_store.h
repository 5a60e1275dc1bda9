#pragma once
// The settings file options/options.ini: load into AppSettings and save from it,
// key by key, in the order and with the values the settings page uses.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/app_settings.h"

namespace plexomar {

/// ProgramFolder()/options/options.ini (the folder is created when missing).
std::filesystem::path SettingsFilePath();

/// Reads every key; a missing file or key gives the defaults of AppSettings.
/// "qcl" values other than "", "1", "2", "3" keep the page's designed choice (mode 2);
/// a [PICTURES] value that is no number in its range keeps its default.
/// The file is read once, and only when it is a regular file of at most
/// kSettingsFileLimit bytes; otherwise the defaults, and *problem (when
/// given) names the file and says why.
AppSettings LoadAppSettings(const std::filesystem::path& file, std::string* problem = nullptr);

enum class SaveSettingsResult {
  Saved,
  /// Mode 3 without a replacement link: download, zdyz and qcl were written, nothing else.
  MissingReplacementLink,
  /// A write failed (the file or its folder is not writable).
  WriteFailed,
};

/// Writes download, zdyz, qcl, then (qcllr in mode 3 only) qcllr, pp, SAVE/type and
/// the keys of [RULES] and [PICTURES] that changed, each as its own write so that a refusal in
/// mode 3 leaves the later keys as they were.
SaveSettingsResult SaveAppSettings(const std::filesystem::path& file, const AppSettings& settings);

/// The [PICTURES] keys whose values differ from the defaults, as stored.
std::vector<std::pair<std::string, std::string>> PictureSettingsValues(const PictureSettings& p);
/// Picture settings from stored key texts; a key missing, or a value that is
/// no number in its range, keeps its default.
PictureSettings PictureSettingsFromValues(
    const std::vector<std::pair<std::string, std::string>>& values);

/// The mapping text as stored: every line break (CR LF, or a lone CR or LF) becomes "###".
std::string MappingToStored(std::string_view mapping);
/// The stored mapping back: every "###" becomes CR LF.
std::string MappingFromStored(std::string_view stored);

}  // namespace plexomar
