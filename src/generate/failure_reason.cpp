#include "generate/failure_reason.h"


namespace plexomar::FailureReason {

std::string OfRequest(RequestFailure failure, long status) {
  switch (failure) {
    case RequestFailure::TimedOut:
      return "网络超时";
    case RequestFailure::Refused:
      return "连接被拒绝";
    case RequestFailure::HostNotFound:
      return "找不到服务器";
    case RequestFailure::TooLarge:
      return "回答过大";
    case RequestFailure::Other:
      return "网络错误";
    case RequestFailure::None:
    case RequestFailure::Cancelled:  // the run stopped: the item is not failed
      break;
  }
  // The item page's own address answers "not found" or "gone" when the offer
  // was taken down: the shop owner's words for that, not the status number.
  if (status == 404 || status == 410) return kItemGone;
  if (status >= 400) return "HTTP 状态 " + std::to_string(status);
  return {};
}

void Tally::Add(const std::string& reason, int count) {
  if (count <= 0) return;
  for (auto& [text, n] : counts_) {
    if (text == reason) {
      n += count;
      return;
    }
  }
  counts_.emplace_back(reason, count);
}

std::string Tally::Text() const {
  std::string text;
  for (const auto& [reason, count] : counts_) {
    if (!text.empty()) text += "；";
    text += reason + " " + std::to_string(count) + " 个";
  }
  return text;
}

}  // namespace plexomar::FailureReason
