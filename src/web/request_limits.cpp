/*
 * Holds the process-wide request limits behind one mutex and picks the entry for a request's kind.
 */
#include "web/request_limits.h"

#include <mutex>

namespace plexomar {
namespace {
std::mutex gMutex;
RequestLimits gLimits;
}  // namespace

const KindLimits& RequestLimits::For(RequestKind kind) const {
  switch (kind) {
    case RequestKind::Description:
      return description;
    case RequestKind::Picture:
      return picture;
    case RequestKind::PropertyList:
      return propertyList;
    case RequestKind::Page:
      break;
  }
  return page;
}

void SetRequestLimits(const RequestLimits& limits) {
  std::lock_guard lock(gMutex);
  gLimits = limits;
}

// Returns a copy made under the lock, so a later SetRequestLimits cannot change it mid-use.
RequestLimits CurrentRequestLimits() {
  std::lock_guard lock(gMutex);
  return gLimits;
}

}  // namespace plexomar
