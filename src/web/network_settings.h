#pragma once
// What the host program hands the request routines once at start: the
// installation's proxy, an event pump for requests that keep the window alive
// while they wait, and a way to show the user a message. All are optional;
// the setters may be called at any time from any thread.

#include <functional>
#include <string>

namespace plexomar {

/// host:port used by every request whose own proxy is empty; "" = direct.
void SetDefaultProxy(std::string proxy);
std::string DefaultProxy();

/// An upper bound, in milliseconds, on the whole of every request (connect,
/// send, wait, receive); 0 = none (the routines' own limits hold). The fault
/// tests and the offline demo set it so a server that never answers costs
/// seconds, not the marketplace's minutes.
void SetTimeLimitCap(long milliseconds);
long TimeLimitCap();

/// Processes the window's pending events. A request with keepEventsFlowing
/// calls it every few milliseconds on the calling thread,
/// so the host should make it a no-op off the GUI thread.
using EventPump = std::function<void()>;
void SetEventPump(EventPump pump);
EventPump CurrentEventPump();

/// Shows a message to the user (the GUI: a message box with an exclamation
/// icon; default: a line on stderr).
using UserMessageHandler = std::function<void(const std::string& text)>;
void SetUserMessageHandler(UserMessageHandler handler);
void ShowUserMessage(const std::string& text);

}  // namespace plexomar
