/*
 * Gives hosts without overrides the log's time text and a wait that blocks the caller.
 */
#include "collect/collect_host.h"

#include <chrono>
#include <thread>

#include "web/time_text.h"

namespace plexomar {

std::string CollectHost::TimeText() { return LogTimeText(); }

void CollectHost::Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plexomar
