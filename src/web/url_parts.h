#pragma once
// The parts of a request address as the request routines read it: a missing
// scheme means http, the host is lower-cased, the path keeps its case and its
// query. One reading for every routine, so they all reach the same server.

#include <string>
#include <string_view>

namespace plexomar {

struct UrlParts {
  std::string host;        // lower-cased, without port; "" when the address has none
  int port = 0;            // 443 for https addresses, else 80, unless given
  std::string path = "/";  // from the first "/" after the host, query included
  bool secure = false;     // the address begins with "https"
  bool valid = false;      // a host and a port in 1..65535

  /// The address a client library is given: scheme://host[:port]path, with
  /// spaces in the path escaped as %20 (as the platform's client did).
  std::string Address() const;
};

/// Host, port and path of a request address; never throws.
UrlParts SplitUrl(std::string_view url);

}  // namespace plexomar
