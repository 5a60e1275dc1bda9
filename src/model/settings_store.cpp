/*
 * Moves the settings between AppSettings and the ini file. Loading reads the file once and
 * interprets every section from that copy, falling back to defaults where a text doesn't parse.
 * Saving goes key by key to the file: the general keys are written each time, while rules, page
 * pause and picture settings are first compared with what the file holds and written only when
 * they differ. The picture conversions also serve callers that hold key texts without a file.
 */
#include "model/settings_store.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "model/ini_file.h"
#include "model/program_folder.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {
constexpr std::string_view kPic = "DL_PIC";
constexpr std::string_view kSave = "SAVE";
constexpr std::string_view kCollect = "COLLECT";
constexpr std::string_view kPagePause = "page_pause_ms";

// A value that is no whole number in range keeps the default pace.
int PagePauseFrom(const std::string& stored) {
  const std::string text = Trim(stored);
  int ms = 0;
  // from_chars reports a number too large for int as an error and stops at the first non-digit, so
  // "500ms" fails the whole-text check and falls back to the default as well.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  const bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
  return whole && ms >= 0 && ms <= kMaxPagePauseMs ? ms : AppSettings{}.pagePauseMs;
}

// Loading compares with this word only, so any other stored text, a missing one included, reads as
// off.
constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";
constexpr std::string_view kPictures = "PICTURES";

// PictureTexts returns its values in this same order and they are paired by index, so a key added
// or moved here must be added or moved there.
constexpr std::array<std::string_view, 4> kPictureKeys = {"convert", "square", "min_side",
                                                          "max_bytes"};

// Each key of kPictureKeys with its value as stored.
std::array<std::string, 4> PictureTexts(const PictureSettings& p) {
  return {p.convert ? "1" : "0", p.square ? "1" : "0", std::to_string(p.minSide),
          std::to_string(p.maxBytes)};
}

// The number a value holds when it is one in [low, high].
std::optional<long long> NumberIn(std::string_view text, long long low, long long high) {
  // These checks come before stoll because it throws on text without digits and would accept a
  // sign, leading blanks or trailing letters. Here "-1", " 5" and "5k" are all no number.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  const long long value = std::stoll(std::string(text));
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The [PICTURES] keys as a reader gives them.
template <typename Read>
PictureSettings PictureSettingsRead(Read read) {
  // The reader is any callable from key to text, so one conversion serves both the values already
  // in memory and a file read key by key.
  std::vector<std::pair<std::string, std::string>> values;
  for (std::string_view key : kPictureKeys) values.emplace_back(std::string(key), read(key));
  return PictureSettingsFromValues(values);
}

// Only the keys that changed are written, so that the file of a seller who
// never touched them stays as it always was.
bool SavePictureSettings(const std::filesystem::path& file, const PictureSettings& p) {
  const auto values = PictureTexts(p);
  // The stored texts are parsed and written out again before comparing. An unreadable stored value
  // thus counts as its default and stays in the file as long as the setting equals that default.
  const auto before = PictureTexts(PictureSettingsRead(
      [&file](std::string_view key) { return ReadIniValue(file, kPictures, key); }));
  bool ok = true;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] != before[i])
      ok = WriteIniValue(file, kPictures, kPictureKeys[i], values[i]) && ok;
  return ok;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PictureSettingsValues(const PictureSettings& p) {
  const auto values = PictureTexts(p);
  // Compared as texts, in the form they are stored, so the result can be handed to
  // PictureSettingsFromValues to get the same settings back.
  const auto defaults = PictureTexts(PictureSettings{});
  std::vector<std::pair<std::string, std::string>> changed;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] != defaults[i]) changed.emplace_back(std::string(kPictureKeys[i]), values[i]);
  return changed;
}

PictureSettings PictureSettingsFromValues(
    const std::vector<std::pair<std::string, std::string>>& values) {
  // Beginning with the defaults is what keeps a key absent from values at its default.
  PictureSettings p;
  for (const auto& [key, text] : values) {
    if (key == "convert")
      p.convert = NumberIn(text, 0, 1).value_or(1) == 1;
    else if (key == "square")
      p.square = NumberIn(text, 0, 1).value_or(0) == 1;
    else if (key == "min_side")
      p.minSide = static_cast<int>(NumberIn(text, 0, kMaxPictureSide).value_or(p.minSide));
    else if (key == "max_bytes")
      p.maxBytes = NumberIn(text, kMinPictureBytes, 1LL << 40).value_or(p.maxBytes);
  }
  return p;
}

std::filesystem::path SettingsFilePath() { return OptionsFolder() / "options.ini"; }

std::string MappingToStored(std::string_view mapping) {
  std::string out;
  out.reserve(mapping.size());
  for (std::size_t i = 0; i < mapping.size(); ++i) {
    char c = mapping[i];
    if (c == '\r' || c == '\n') {
      out += "###";
      // CR LF is one break, so its LF is skipped: "a\r\nb" becomes "a###b" and not "a######b".
      if (c == '\r' && i + 1 < mapping.size() && mapping[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// A lone CR or LF comes back as CR LF after a save and a load.
std::string MappingFromStored(std::string_view stored) { return ReplaceAll(stored, "###", "\r\n"); }

AppSettings LoadAppSettings(const std::filesystem::path& file, std::string* problem) {
  AppSettings s;
  // Read once for all its keys: a key read at a time would read and split
  // the whole file again for each.
  std::string refused;
  const IniValues ini = ReadIniFile(file, refused);
  // Assigned even when nothing went wrong, so a message left in the caller's string by an earlier
  // load is cleared.
  if (problem) *problem = refused;
  s.downloadDescriptionImages = IniValue(ini, kPic, "download") == kTrue;
  s.autoConvertSalesProps = IniValue(ini, kPic, "zdyz") == kTrue;
  // Any other text matches no branch and leaves the mode that AppSettings starts with.
  auto qcl = IniValue(ini, kPic, "qcl");
  if (qcl.empty() || qcl == "2")
    s.hyperlinkMode = HyperlinkMode::Remove;
  else if (qcl == "1")
    s.hyperlinkMode = HyperlinkMode::Keep;
  else if (qcl == "3")
    s.hyperlinkMode = HyperlinkMode::Replace;
  s.hyperlinkReplacement = IniValue(ini, kPic, "qcllr");
  s.attributeMapping = MappingFromStored(IniValue(ini, kPic, "pp"));
  // Only "4" selects the other package; a missing or unknown type gives the CSV one, which saving
  // writes as "5".
  s.packageFormat = IniValue(ini, kSave, "type") == "4" ? PackageFormat::BusinessAssistant
                                                        : PackageFormat::TaobaoCsv;
  std::vector<std::pair<std::string, std::string>> rules;
  // The rules are looked up through kSellerRuleKeys, so a rule whose key is not in that array
  // would not be loaded.
  for (std::string_view key : kSellerRuleKeys)
    rules.emplace_back(std::string(key), IniValue(ini, kRulesSection, key));
  s.rules = SellerRulesFromValues(rules);
  s.pagePauseMs = PagePauseFrom(IniValue(ini, kCollect, kPagePause));
  s.pictures = PictureSettingsRead(
      [&ini](std::string_view key) { return IniValue(ini, kPictures, key); });
  return s;
}

SaveSettingsResult SaveAppSettings(const std::filesystem::path& file, const AppSettings& s) {
  std::error_code ec;
  // The error code only keeps create_directories from throwing; success is judged by the writes
  // that follow.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  bool ok = WriteIniValue(file, kPic, "download", s.downloadDescriptionImages ? kTrue : kFalse);
  // The write stands to the left of && so that it still runs after an earlier one failed, while ok
  // stays false from the first failure on.
  ok = WriteIniValue(file, kPic, "zdyz", s.autoConvertSalesProps ? kTrue : kFalse) && ok;
  switch (s.hyperlinkMode) {
    case HyperlinkMode::Keep:
      ok = WriteIniValue(file, kPic, "qcl", "1") && ok;
      break;
    case HyperlinkMode::Remove:
      ok = WriteIniValue(file, kPic, "qcl", "2") && ok;
      break;
    case HyperlinkMode::Replace:
      ok = WriteIniValue(file, kPic, "qcl", "3") && ok;
      // Tested after the mode is written, so the file already names mode 3 when the caller learns
      // that the link is missing.
      if (s.hyperlinkReplacement.empty()) return SaveSettingsResult::MissingReplacementLink;
      ok = WriteIniValue(file, kPic, "qcllr", s.hyperlinkReplacement) && ok;
      break;
  }
  ok = WriteIniValue(file, kPic, "pp", MappingToStored(s.attributeMapping)) && ok;
  ok = WriteIniValue(file, kSave, "type",
                     s.packageFormat == PackageFormat::BusinessAssistant ? "4" : "5") &&
       ok;
  // A rule's key is written only when it changes, so that the file of a
  // seller who never set a rule stays as it always was.
  for (const auto& [key, value] : SellerRulesValues(s.rules))
    if (ReadIniValue(file, kRulesSection, key) != value)
      ok = WriteIniValue(file, kRulesSection, key, value) && ok;
  // Like the rules: only a pace the user changed is written.
  if (PagePauseFrom(ReadIniValue(file, kCollect, kPagePause)) != s.pagePauseMs)
    ok = WriteIniValue(file, kCollect, kPagePause, std::to_string(s.pagePauseMs)) && ok;
  ok = SavePictureSettings(file, s.pictures) && ok;
  // Nothing is rolled back on a failure: the keys whose writes succeeded keep their new values.
  return ok ? SaveSettingsResult::Saved : SaveSettingsResult::WriteFailed;
}

}  // namespace plexomar
