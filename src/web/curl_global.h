#pragma once
// libcurl's one global set-up, which every user of curl in the program
// (transfers, the picture thread, the cookie store's share) needs before its
// first handle, whichever of them comes first.

namespace plexomar::web_detail {

/// curl_global_init, once.
void EnsureCurl();

}  // namespace plexomar::web_detail
