#include "generate/aside_request.h"

#include <chrono>
#include <utility>

namespace plexomar {
namespace {

// How long one wait for the answer lasts before the checkpoint's turn: short
// enough that the worker's open item hears of its pictures in good time.
constexpr std::chrono::milliseconds kTurn{20};

}  // namespace

AsideRequest::AsideRequest(PictureFetcher& fetcher, Request request)
    : url_(request.url), lane_(fetcher, 1) {
  lane_.Start(std::move(request), nullptr,
              [this](RequestOutcome outcome) { outcome_ = std::move(outcome); });
}

RequestOutcome AsideRequest::Take(const std::function<bool()>& checkpoint) {
  while (!outcome_) {
    if (checkpoint && !checkpoint()) return RequestOutcome::Of({}, RequestFailure::Cancelled);
    lane_.RunFinished(kTurn);
  }
  return std::move(*outcome_);
}

}  // namespace plexomar
