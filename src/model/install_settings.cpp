/*
 * Turns an INI file into an InstallSettings whose members start at their defaults and change only
 * where the file holds a usable value. ParseIni flattens the text into one map; the Take helpers
 * then copy entries out of it, adding the check that suits each kind: plain text, base URL or
 * bounded number. A file that gives no bytes leaves the defaults in place, with any reason in
 * fileProblem. ApplyNetworkSettings is a separate step that hands loaded settings to the request
 * routines and opens the cookie store.
 */
#include "model/install_settings.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <type_traits>

#include "model/file_bytes.h"
#include "model/program_folder.h"
#include "web/cookie_store.h"
#include "web/encoding.h"
#include "web/network_settings.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// section + '\n' + key, both lower-cased -> value. The file is small and
// read once; a full INI library would add nothing here.
using IniValues = std::map<std::string, std::string>;

// Section and key are trimmed and lower-cased before they are stored, so lookups must pass
// lower-case names: "[Hosts]" followed by "Item_Detail = x" is kept as "hosts\nitem_detail" with
// value "x". Keys above the first section line get an empty section name, which no lookup here
// asks for.
IniValues ParseIni(std::string_view text) {
  IniValues values;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // Without a closing bracket the rest of the line is taken as the name, so "[hosts" still
      // opens hosts.
      auto close = line.find(']');
      section = AsciiLower(
          Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = AsciiLower(Trim(line.substr(0, equals)));
    // The first occurrence of a key wins, as with the platform's profile routines.
    values.emplace(section + '\n' + key, Trim(line.substr(equals + 1)));
  }
  return values;
}

// A present but blank key counts as missing, so a half-filled file keeps the
// real addresses; keys whose default is empty can only be set, not blanked.
void Take(const IniValues& ini, const char* section, const char* key, std::string& target) {
  auto it = ini.find(std::string(section) + '\n' + key);
  if (it != ini.end() && !it->second.empty()) target = it->second;
}

// Base URLs are joined with paths that begin with "/".
void TakeBase(const IniValues& ini, const char* key, std::string& target) {
  Take(ini, "hosts", key, target);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
}

// A positive whole number of [limits], times unit; anything else keeps the default.
template <typename T>
void TakeNumber(const IniValues& ini, const std::string& key, std::type_identity_t<T> unit,
                T& target) {
  // type_identity_t keeps unit out of template deduction: T comes from target alone, and a plain 1
  // or 1000 converts to it.
  auto it = ini.find("limits\n" + key);
  if (it == ini.end()) return;
  const std::string& text = it->second;
  long long value = 0;
  // The number must fill the whole value, so "30s", "1.5" and an empty text are refused. The cap
  // of 1,000,000 also bounds the product: in seconds it gives 1,000,000,000 ms, which still fits a
  // 32-bit int.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0 || value > 1000000)
    return;
  target = static_cast<T>(value) * unit;
}

}  // namespace

InstallSettings LoadInstallSettings(const std::filesystem::path& file) {
  InstallSettings settings;
  const std::optional<std::string> bytes =
      ReadWholeFile(file, kSettingsFileLimit, settings.fileProblem);
  if (!bytes) return settings;
  std::string text = FileText(*bytes, std::nullopt);

  IniValues ini = ParseIni(text);

  TakeBase(ini, "item_detail", settings.itemDetail);
  TakeBase(ini, "tmall_detail", settings.tmallDetail);
  TakeBase(ini, "category_search", settings.categorySearch);
  TakeBase(ini, "offer_publish", settings.offerPublish);
  TakeBase(ini, "spu_level", settings.spuLevel);
  TakeBase(ini, "open_props", settings.openProps);
  TakeBase(ini, "maker_data", settings.makerData);
  // Taken without the slash trimming of TakeBase, since a "/" at the end of a key is part of it.
  Take(ini, "hosts", "maker_data_key", settings.makerDataKey);
  TakeBase(ini, "category_service", settings.categoryService);
  Take(ini, "hosts", "security_check", settings.securityCheck);

  Take(ini, "pages", "sign_in", settings.signIn);
  Take(ini, "pages", "start", settings.startPage);
  Take(ini, "pages", "help", settings.helpPage);
  Take(ini, "pages", "shop_example", settings.shopExample);

  Take(ini, "publish", "cookie_text", settings.publishCookieText);
  Take(ini, "publish", "form_token", settings.publishFormToken);

  // Starts empty, so a missing or blank key fails the parse below and leaves the default pass
  // time.
  std::string passMs;
  Take(ini, "loader", "pass_ms", passMs);
  int value = 0;
  auto [end, error] = std::from_chars(passMs.data(), passMs.data() + passMs.size(), value);
  if (error == std::errc() && end == passMs.data() + passMs.size() && value > 0)
    settings.loaderPassMs = value;

  Take(ini, "network", "proxy", settings.proxy);

  RequestLimits& limits = settings.limits;
  TakeNumber(ini, "low_speed_bytes", 1, limits.lowSpeedBytes);
  TakeNumber(ini, "low_speed_seconds", 1, limits.lowSpeedSeconds);
  // The pointers lead into settings.limits itself, so the loop below writes straight into the
  // result.
  const std::pair<const char*, KindLimits*> kinds[] = {{"page", &limits.page},
                                                       {"description", &limits.description},
                                                       {"picture", &limits.picture},
                                                       {"property_list", &limits.propertyList}};
  for (const auto& [name, kind] : kinds) {
    // The key is built from the kind's name: page_seconds=30 stores 30,000 ms, and page_mb=2
    // stores 2,097,152 bytes.
    TakeNumber(ini, std::string(name) + "_seconds", 1000, kind->totalMs);
    TakeNumber(ini, std::string(name) + "_mb", std::size_t{1} << 20, kind->maxBytes);
  }
  TakeNumber(ini, "category_service_mb", std::size_t{1} << 20, limits.categoryServiceBytes);
  std::string inFlight;
  Take(ini, "network", "pictures_in_flight", inFlight);
  // value may still hold the pass time, because from_chars leaves it alone on failure; it may be
  // used only after the checks below. A setting of 40 ends up as 32.
  auto [inFlightEnd, inFlightError] =
      std::from_chars(inFlight.data(), inFlight.data() + inFlight.size(), value);
  // More than a browser would open per page only costs the picture host.
  if (inFlightError == std::errc() && inFlightEnd == inFlight.data() + inFlight.size() && value > 0)
    settings.picturesInFlight = std::min(value, 32);
  return settings;
}

InstallSettings LoadInstallSettings() {
  return LoadInstallSettings(OptionsFolder() / "install.ini");
}

std::string ApplyNetworkSettings(const InstallSettings& settings) {
  SetDefaultProxy(settings.proxy);
  SetRequestLimits(settings.limits);
  std::string problem;
  CookieStore::Instance().Open(OptionsFolder() / "cookies.txt", &problem);
  return problem;
}

}  // namespace plexomar
