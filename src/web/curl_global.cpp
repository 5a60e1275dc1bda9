/*
 * Sets up libcurl once per process; threads arriving meanwhile wait until it finishes.
 */
#include "web/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace plexomar::web_detail {

void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace plexomar::web_detail
