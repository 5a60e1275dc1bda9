#include "web/network_settings.h"

#include <iostream>
#include <mutex>

namespace plexomar {
namespace {
std::mutex gMutex;
std::string gProxy;
EventPump gPump;
UserMessageHandler gMessages;
}  // namespace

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
    std::lock_guard lock(gMutex);
    handler = gMessages;
  }
  if (handler)
    handler(text);
  else
    std::cerr << text << std::endl;
}

}  // namespace plexomar
