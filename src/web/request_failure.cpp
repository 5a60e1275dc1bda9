/*
 * Turns a failed request into the words a user reads, and tells time and size give-ups from other
 * failures.
 */
#include "web/request_failure.h"

namespace plexomar {

std::string RequestFailureText(RequestFailure failure) {
  switch (failure) {
    case RequestFailure::TimedOut:
      return "超时";
    case RequestFailure::TooLarge:
      return "回答过大";
    case RequestFailure::Cancelled:
      return "已停止";
    case RequestFailure::Refused:
    case RequestFailure::HostNotFound:
    case RequestFailure::Other:
      return "请求失败";
    case RequestFailure::None:
      // None and values outside the enumeration leave the switch and give empty text.
      break;
  }
  return {};
}

bool GivenUpOnLimit(RequestFailure failure) {
  return failure == RequestFailure::TimedOut || failure == RequestFailure::TooLarge;
}

}  // namespace plexomar
