/*
 * Turns Ctrl-C into a flag that a waiting loop can poll, and gives text the line ends a terminal
 * expects.
 */
#include "cli/cli_run_host.h"

#include <atomic>

#include "web/text_utils.h"

namespace plexomar::cli {
namespace {

std::atomic<bool> gInterrupted{false};
// A signal handler may not take a lock, so a platform where this atomic needs one must not
// compile.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

}  // namespace

std::string ForTerminal(std::string_view text) {
  std::string out = ReplaceAll(text, "\r\n", "\n");
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

InterruptHandler CatchInterrupt() {
  gInterrupted.store(false);
  return std::signal(SIGINT, OnInterrupt);
}

bool Interrupted() { return gInterrupted.load(); }

}  // namespace plexomar::cli
