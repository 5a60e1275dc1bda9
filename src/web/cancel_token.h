#pragma once
// A flag that a caller sets to cancel work in flight. Every request takes one;
// curl's progress callback looks at it, so a cancelled request ends at once.

#include <atomic>
#include <memory>

namespace plexomar {

class CancelToken {
 public:
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

}  // namespace plexomar
