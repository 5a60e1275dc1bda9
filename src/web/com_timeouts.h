#pragma once
// The time-outs of the scriptable-client requests, from their seconds argument.

namespace plexomar {

struct ComTimeouts {
  long resolveMs = 0;  // 0 = no limit of its own
  long connectMs = 0;
  long sendMs = 0;
  long receiveMs = 0;
  bool set = false;  // false: the client's own defaults stay
};

/// ComHttpFetch: -1 leaves the defaults; 0 or less sets 15000 ms; else seconds x 1000, all four.
ComTimeouts ComFetchTimeouts(int seconds);
/// ComHttpGet: 0 or less sets 15000 ms; else seconds x 1000, all four.
ComTimeouts ComGetTimeouts(int seconds);

}  // namespace plexomar
