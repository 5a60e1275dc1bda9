#include "web/request_limits.h"

#include <mutex>

namespace plexomar {
namespace {
std::mutex gMutex;
RequestLimits gLimits;
thread_local RequestProblem tLastProblem = RequestProblem::None;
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

RequestLimits CurrentRequestLimits() {
  std::lock_guard lock(gMutex);
  return gLimits;
}

RequestProblem LastRequestProblem() { return tLastProblem; }
void SetLastRequestProblem(RequestProblem problem) { tLastProblem = problem; }

std::string RequestProblemText(RequestProblem problem) {
  switch (problem) {
    case RequestProblem::TimedOut:
      return "超时";
    case RequestProblem::TooLarge:
      return "回答过大";
    case RequestProblem::Failed:
      return "请求失败";
    case RequestProblem::Cancelled:
      return "已停止";
    case RequestProblem::None:
      break;
  }
  return {};
}

}  // namespace plexomar
