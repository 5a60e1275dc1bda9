/*
 * Holds process-wide request settings: one mutex guards the proxy and both callbacks, whose
 * readers work on copies, while the time cap is a separate atomic.
 */
#include "web/network_settings.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace plexomar {
namespace {
std::mutex gMutex;
std::string gProxy;
EventPump gPump;
UserMessageHandler gMessages;
std::atomic<long> gTimeLimitCap{0};
}  // namespace

// Negative input is stored as 0, no cap: -5 becomes 0, 3000 stays 3000.
void SetTimeLimitCap(long milliseconds) { gTimeLimitCap.store(milliseconds > 0 ? milliseconds : 0); }
long TimeLimitCap() { return gTimeLimitCap.load(); }

void SetDefaultProxy(std::string proxy) {
  std::lock_guard lock(gMutex);
  gProxy = std::move(proxy);
}

std::string DefaultProxy() {
  std::lock_guard lock(gMutex);
  return gProxy;
}

void SetEventPump(EventPump pump) {
  std::lock_guard lock(gMutex);
  gPump = std::move(pump);
}

EventPump CurrentEventPump() {
  std::lock_guard lock(gMutex);
  return gPump;
}

void SetUserMessageHandler(UserMessageHandler handler) {
  std::lock_guard lock(gMutex);
  gMessages = std::move(handler);
}

void ShowUserMessage(const std::string& text) {
  UserMessageHandler handler;
  {
    // Only the copy is made under the lock; the handler runs after its release, so it can call
    // these setters without deadlocking.
    std::lock_guard lock(gMutex);
    handler = gMessages;
  }
  if (handler)
    handler(text);
  else
    std::cerr << text << std::endl;
}

}  // namespace plexomar
