#pragma once
// How long a request may take and how large its answer may grow, by the kind
// of thing it fetches. One slow or hostile server must cost a worker about a
// minute at most and never more memory or disk than a real answer would.
// The installation sets them once at start (install.ini [limits]); every
// transfer reads them when it starts.

#include <cstddef>
#include <string>

namespace plexomar {

enum class RequestKind { Page, Description, Picture, PropertyList };

struct KindLimits {
  long totalMs = 60000;                          // the whole request; 0 = no limit of its own
  std::size_t maxBytes = std::size_t{32} << 20;  // the answer after unpacking
};

struct RequestLimits {
  // A transfer slower than lowSpeedBytes a second for lowSpeedSeconds gives up
  // (0 bytes: no lowest speed).
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 15;
  KindLimits page{60000, std::size_t{32} << 20};
  KindLimits description{60000, std::size_t{32} << 20};
  KindLimits picture{60000, std::size_t{32} << 20};
  KindLimits propertyList{90000, std::size_t{64} << 20};
  // The outside category service's gzip answer, once unpacked.
  std::size_t categoryServiceBytes = std::size_t{64} << 20;

  const KindLimits& For(RequestKind kind) const;
};

/// The limits every request from now on obeys; may be called from any thread.
void SetRequestLimits(const RequestLimits& limits);
RequestLimits CurrentRequestLimits();

}  // namespace plexomar
