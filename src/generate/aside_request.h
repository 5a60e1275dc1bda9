#pragma once
// One request sent on the run's picture thread while the worker asks other
// hosts for the same item: the description's text goes out the moment the
// item page names its address, and the worker takes the answer when the
// description's step comes. An item holds at most one, so each host still
// gets at most one request of a worker at a time.

#include <functional>
#include <optional>
#include <string>

#include "web/picture_fetcher.h"
#include "web/web_request.h"

namespace plexomar {

class AsideRequest {
 public:
  /// Hands the request to the fetcher, which sends it at once (or once a
  /// paused run goes on).
  AsideRequest(PictureFetcher& fetcher, Request request);
  /// A request not taken is cancelled; returns once the fetcher let go of it.
  ~AsideRequest() = default;
  AsideRequest(const AsideRequest&) = delete;
  AsideRequest& operator=(const AsideRequest&) = delete;

  const std::string& Url() const { return url_; }

  /// Waits for the outcome, as Fetch would give it. Between short waits it
  /// turns `checkpoint` (the item's: Pause holds there, the worker's other
  /// items get their turn); when that says leave, the outcome is a cancelled
  /// request's.
  RequestOutcome Take(const std::function<bool()>& checkpoint);

 private:
  std::string url_;
  PictureFetcher::Lane lane_;
  std::optional<RequestOutcome> outcome_;
};

}  // namespace plexomar
