#pragma once
// The time-outs of the scriptable and the simple client, from their seconds
// argument.

namespace plexomar {

struct ClientTimeouts {
  long resolveMs = 0;  // 0 = no limit of its own
  long connectMs = 0;
  long sendMs = 0;
  long receiveMs = 0;
  bool set = false;  // false: the client's own defaults stay
};

/// The scriptable client: -1 leaves its defaults; 0 or less sets 15000 ms;
/// else seconds x 1000, all four.
ClientTimeouts ScriptedTimeouts(int seconds);
/// The simple client: 0 or less sets 15000 ms; else seconds x 1000, all four.
ClientTimeouts SimpleTimeouts(int seconds);

}  // namespace plexomar
