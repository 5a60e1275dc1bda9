#pragma once
// An item whose marketplace part is done and whose pictures are still
// coming: the worker that asked for them goes on to its next item and drives
// this one between its requests until it is finished.

#include <memory>

namespace plexomar {

class OpenItem {
 public:
  virtual ~OpenItem() = default;
  /// Handles the answers that are in and starts what comes next; never waits
  /// for an answer (it holds while the run is paused). True once the item is
  /// finished: its record appended, or left (a failure, a stop).
  virtual bool Advance() = 0;
  /// Sleeps until one of its pictures has an answer, or a short while.
  virtual void AwaitAnswer() = 0;
};

}  // namespace plexomar
