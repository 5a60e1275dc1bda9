#pragma once
// Installation settings (options/install.ini): the addresses of every outside
// service, so tests and the offline demo can point them at the fake marketplace.
// Base URLs have the form scheme://host[:port] without a trailing slash.

#include <filesystem>
#include <string>

#include "web/request_limits.h"

namespace plexomar {

struct InstallSettings {
  // [hosts]
  std::string itemDetail = "https://detail.1688.com";
  std::string tmallDetail = "https://detail.tmall.com";
  std::string categorySearch = "https://upload.taobao.com";
  std::string offerPublish = "https://offer.1688.com";
  std::string spuLevel = "https://spu.1688.com";
  std::string openProps = "https://open.taobao.com";
  std::string makerData;                       // empty: not used
  std::string makerDataKey;                    // key of the maker service's file-name cipher
  std::string categoryService;                 // empty: not used
  std::string securityCheck = "sec.1688.com";  // host name only
  // [pages]
  std::string signIn = "https://login.1688.com/member/signin.htm";
  std::string startPage;  // empty: the bundled page
  std::string helpPage;   // empty: the bundled page
  std::string shopExample = "https://shop.1688.com/";
  // [publish]
  std::string publishCookieText;
  std::string publishFormToken;
  // [loader]
  int loaderPassMs = 1000;
  // [network]
  std::string proxy;
  // [limits] time and size of every request by kind (request_limits.h):
  // low_speed_bytes, low_speed_seconds, {page,description,picture,property_list}_seconds,
  // {page,description,picture,property_list,category_service}_mb
  RequestLimits limits;
  int picturesInFlight = 8;  // pictures each worker fetches side by side (1: one at a time)

  /// Why the file was not read (it is no regular file, or larger than
  /// kSettingsFileLimit), naming it; "" when it was read or is missing.
  std::string fileProblem;
};

/// Reads options/install.ini of the program folder; missing keys keep the defaults.
InstallSettings LoadInstallSettings();
/// Reads the given file; missing file or keys keep the defaults.
InstallSettings LoadInstallSettings(const std::filesystem::path& file);

/// Points the request routines at the installation's proxy and limits and opens the
/// program's cookie store (options/cookies.txt). Call once at start. Returns
/// why the cookie file was not read (naming it), "" when it was or is missing.
std::string ApplyNetworkSettings(const InstallSettings& settings);

}  // namespace plexomar
