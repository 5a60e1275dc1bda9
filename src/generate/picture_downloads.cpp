#include "generate/picture_downloads.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "generate/description_text.h"
#include "generate/image_store.h"
#include "generate/image_type.h"
#include "generate/picture_address.h"
#include "generate/picture_pool.h"
#include "model/file_bytes.h"
#include "web/http_client.h"

namespace plexomar {
namespace {

// How long Wait sleeps when nothing is in: short while another worker's
// request is awaited (that answer does not wake this thread), longer otherwise.
constexpr std::chrono::milliseconds kParkedWait{5};
constexpr std::chrono::milliseconds kIdleWait{50};


}  // namespace

PictureCache::Claim PictureCache::Take(const std::string& url) {
  for (;;) {
    std::string file;
    {
      std::lock_guard lock(mutex_);
      auto [it, inserted] = entries_.try_emplace(url);
      if (inserted) return {Outcome::Fetch, {}};
      Entry& entry = it->second;
      if (entry.bytes) return {Outcome::Have, *entry.bytes};
      if (entry.file.empty()) return {Outcome::Wait, {}};
      file = entry.file;
      Touch(url, entry, true);
    }
    Claim claim{Outcome::Have, ReadWholeFile(file).value_or(std::string())};
    if (!claim.bytes.empty() && Usable(claim.bytes)) return claim;
    // The file went (or changed) under us: the picture counts as not had.
    std::lock_guard lock(mutex_);
    auto it = entries_.find(url);
    if (it != entries_.end() && it->second.file == file) Forget(it);
  }
}

void PictureCache::Touch(const std::string& url, Entry& entry, bool known) {
  if (known) {
    used_.splice(used_.end(), used_, entry.used);
  } else {
    entry.used = used_.insert(used_.end(), url);
  }
  if (used_.size() <= kStoredPictures) return;
  auto oldest = entries_.find(used_.front());
  if (oldest != entries_.end() && oldest->second.used == used_.begin())
    Forget(oldest);
  else
    used_.pop_front();
}

void PictureCache::Forget(std::unordered_map<std::string, Entry>::iterator it) {
  if (!it->second.file.empty()) used_.erase(it->second.used);
  entries_.erase(it);
}

void PictureCache::Publish(const std::string& url, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[url];
  if (!entry.file.empty()) return;
  entry.bytes = std::make_shared<const std::string>(bytes);
}

void PictureCache::Release(const std::string& url) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(url);
  if (it != entries_.end() && !it->second.bytes && it->second.file.empty()) entries_.erase(it);
}

void PictureCache::Stored(const std::string& url, const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[url];
  const bool known = !entry.file.empty();
  entry.file = file.native();
  entry.bytes.reset();
  Touch(url, entry, known);
}

void PictureCache::DropUnstored(const std::string& url) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(url);
  if (it != entries_.end() && it->second.file.empty()) entries_.erase(it);
}

bool PictureCache::Usable(std::string_view bytes) {
  // A kind we know by its first bytes; the unknown ones are named by their
  // bytes and can be anything, an error page among them.
  return !IsBadImageBody(bytes) && SniffImageType(bytes).size() <= 4;
}

PictureDownloads::PictureDownloads(PictureFetcher* fetcher, PictureCache* cache, int limit,
                                   PicturePool* pool, PictureSettings settings)
    : fetcher_(fetcher),
      cache_(cache),
      pool_(pool),
      settings_(settings),
      limit_(std::max(limit, 1)) {
  if (!cache_) {
    ownCache_ = std::make_unique<PictureCache>();
    cache_ = ownCache_.get();
  }
}

PictureDownloads::~PictureDownloads() {
  lane_.reset();  // cancels and waits: no answer hook runs after this
  for (const std::string& url : *published_) cache_->DropUnstored(url);
}

void PictureDownloads::Fetch(Request request) {
  ++outstanding_;
  queue_.emplace_back(std::move(request), false);
}

void PictureDownloads::FetchNext(Request request) {
  ++outstanding_;
  queue_.emplace_front(std::move(request), true);
}

void PictureDownloads::Prefetch(Client route, const std::string& url, const CancelToken* cancel) {
  if (flights_.count(url)) return;
  if (cache_->Take(url).outcome != PictureCache::Outcome::Fetch) return;  // the step takes it
  Request request;
  request.route = route;
  request.url = url;
  flights_[url];
  Send(request, cancel);
}

void PictureDownloads::Send(const Request& request, const CancelToken* cancel, bool ahead) {
  const std::string url = request.url;
  if (request.direct) {
    RequestOutcome outcome = request.direct(url, cancel);
    if (PictureCache::Usable(outcome.body))
      cache_->Publish(url, outcome.body);
    else if (!request.fresh)
      cache_->Release(url);
    ready_.emplace_back(
        [this, url, failure = outcome.failure](std::string answer) {
          OnAnswer(url, RequestOutcome::Of(std::move(answer), failure));
        },
        std::move(outcome.body));
    return;
  }
  if (!fetcher_) {
    ownFetcher_ = std::make_unique<PictureFetcher>();
    fetcher_ = ownFetcher_.get();
  }
  LaneOrNull();
  // The claim is settled on the fetcher's thread the moment the answer is
  // in, so another worker waiting for this picture never waits for this one.
  PictureCache* cache = cache_;
  const bool fresh = request.fresh;
  auto early = [cache, url, fresh, mutex = publishedMutex_,
                published = published_](const std::string& bytes) {
    if (PictureCache::Usable(bytes)) {
      cache->Publish(url, bytes);
      std::lock_guard lock(*mutex);
      published->push_back(url);
    } else if (!fresh) {
      cache->Release(url);
    }
  };
  plexomar::Request picture = RequestFor(request.route, url);
  picture.cancel = cancel;
  picture.kind = RequestKind::Picture;
  lane_->Start(
      std::move(picture), std::move(early),
      [this, url](RequestOutcome outcome) { OnAnswer(url, std::move(outcome)); }, ahead);
}

PictureFetcher::Lane* PictureDownloads::LaneOrNull() {
  if (!lane_ && fetcher_) lane_ = std::make_unique<PictureFetcher::Lane>(*fetcher_, limit_);
  return lane_.get();
}

// The step hears why the request was given up as if it had made it itself.
// A full-size address that brings no picture is asked for as it was given,
// and only that answer reaches the step.
std::function<void(std::string)> PictureDownloads::Answering(Request& request) {
  Request given;
  given.route = request.route;
  given.url = request.fallback;
  given.direct = request.direct;
  given.done = std::move(request.done);
  return [this, url = request.url, given = std::move(given)](std::string bytes) mutable {
    --outstanding_;
    RequestFailure failure = RequestFailure::None;
    if (auto it = problems_.find(url); it != problems_.end()) {
      failure = it->second;
      problems_.erase(it);
    }
    if (!given.url.empty() && !PictureCache::Usable(bytes)) return FetchNext(std::move(given));
    if (given.done) given.done(std::move(bytes), failure);
  };
}

void PictureDownloads::Prepare(std::string bytes, PictureUse use,
                               std::function<void(ReadyPicture)> then) {
  PictureFetcher::Lane* lane = pool_ ? LaneOrNull() : nullptr;
  if (!lane || !NeedsListingWork(bytes, settings_, use))
    return then(MakeListingReady(std::move(bytes), settings_, use));
  ++outstanding_;
  // The result comes back through the lane, so this thread wakes for it as
  // for an answer; the step takes it from the ready answers, in Pump.
  auto later = std::make_shared<PictureFetcher::Lane::Later>(lane->Expect());
  auto done = [this, epoch = epoch_, then = std::move(then)](ReadyPicture ready) {
    if (epoch != epoch_) return;
    ready_.emplace_back(
        [this, then, ready = std::make_shared<ReadyPicture>(std::move(ready))](std::string) {
          --outstanding_;
          then(std::move(*ready));
        },
        std::string());
  };
  pool_->Post([later, bytes = std::move(bytes), settings = settings_, use, done]() mutable {
    if (later->Abandoned()) return;
    auto ready = std::make_shared<ReadyPicture>(MakeListingReady(std::move(bytes), settings, use));
    later->Give([done, ready](RequestOutcome) { done(std::move(*ready)); }, RequestOutcome());
  });
}

void PictureDownloads::Start(Request request, const CancelToken* cancel, bool ahead) {
  if (request.starting) request.starting();
  request.starting = nullptr;
  auto flight = flights_.find(request.url);
  if (flight != flights_.end()) {
    if (flight->second.answered) {
      // A prefetch's answer serves the first use; later ones go by the cache.
      ready_.emplace_back(Answering(request), std::move(flight->second.bytes));
      flights_.erase(flight);
    } else {
      flight->second.waiters.push_back(Answering(request));
    }
    return;
  }
  if (!request.fresh) {
    PictureCache::Claim claim = cache_->Take(request.url);
    if (claim.outcome == PictureCache::Outcome::Have) {
      ready_.emplace_back(Answering(request), std::move(claim.bytes));
      return;
    }
    if (claim.outcome == PictureCache::Outcome::Wait) {
      parked_.push_back(std::move(request));
      return;
    }
  }
  flights_[request.url].waiters.push_back(Answering(request));
  Send(request, cancel, ahead);
}

void PictureDownloads::OnAnswer(const std::string& url, RequestOutcome outcome) {
  auto it = flights_.find(url);
  if (it == flights_.end()) return;
  if (outcome.failure != RequestFailure::None) problems_[url] = outcome.failure;
  std::string bytes = std::move(outcome.body);
  Flight& flight = it->second;
  if (flight.waiters.empty()) {  // a prefetch: its step comes later
    flight.answered = true;
    flight.bytes = std::move(bytes);
    return;
  }
  std::vector<std::function<void(std::string)>> waiters = std::move(flight.waiters);
  flights_.erase(it);
  for (std::size_t i = 0; i + 1 < waiters.size(); ++i)
    ready_.emplace_back(std::move(waiters[i]), bytes);
  ready_.emplace_back(std::move(waiters.back()), std::move(bytes));
}

bool PictureDownloads::Wait(const ItemContext& ctx) {
  for (;;) {
    switch (Pump(ctx)) {
      case Progress::Settled:
        return true;
      case Progress::Stopped:
        return false;
      case Progress::Pending:
        AwaitAnswer();
        break;
    }
  }
}

PictureDownloads::Progress PictureDownloads::Pump(const ItemContext& ctx) {
  // Answers in since the last look; none is waited for.
  if (lane_) lane_->RunFinished(std::chrono::milliseconds(0));
  for (;;) {
    while (!ready_.empty()) {
      auto [done, bytes] = std::move(ready_.front());
      ready_.pop_front();
      done(std::move(bytes));
    }
    // Another worker's request this one waits for may have ended.
    for (std::size_t i = 0; i < parked_.size();) {
      PictureCache::Claim claim = cache_->Take(parked_[i].url);
      if (claim.outcome == PictureCache::Outcome::Wait) {
        ++i;
        continue;
      }
      Request request = std::move(parked_[i]);
      parked_.erase(parked_.begin() + static_cast<std::ptrdiff_t>(i));
      if (claim.outcome == PictureCache::Outcome::Have) {
        ready_.emplace_back(Answering(request), std::move(claim.bytes));
      } else {
        flights_[request.url].waiters.push_back(Answering(request));
        Send(request, ctx.cancel);
      }
    }
    if (!ready_.empty()) continue;
    // Answers of a stopped run are those of cancelled requests: none settles.
    if (outstanding_ == 0) return ctx.Stopped() ? Progress::Stopped : Progress::Settled;
    // Waits while the run is paused: a paused worker starts nothing new.
    if (!ctx.Continue()) {
      Drop();
      return Progress::Stopped;
    }
    // All of them: the lane keeps to the limit. (A request made on the spot
    // is made here, one after another.)
    while (!queue_.empty()) {
      if (!ctx.Continue()) {
        Drop();
        return Progress::Stopped;
      }
      auto [request, ahead] = std::move(queue_.front());
      queue_.pop_front();
      Start(std::move(request), ctx.cancel, ahead);
    }
    if (!ready_.empty()) continue;
    if ((lane_ && lane_->InFlight() > 0) || !parked_.empty()) return Progress::Pending;
    if (queue_.empty()) {
      Abandon();  // nothing left that could answer
      return Progress::Settled;
    }
  }
}

void PictureDownloads::AwaitAnswer() {
  if (lane_ && lane_->InFlight() > 0)
    lane_->RunFinished(parked_.empty() ? kIdleWait : kParkedWait);
  else if (!parked_.empty())
    std::this_thread::sleep_for(kParkedWait);
}

void PictureDownloads::Stored(const std::string& url, const std::filesystem::path& file,
                              std::string_view bytes) {
  if (PictureCache::Usable(bytes)) cache_->Stored(url, file);
}

PictureDownloads::Request PictureRequest(Client route, const std::string& address) {
  PictureDownloads::Request request;
  request.route = route;
  request.url = FullSizePictureAddress(address);
  if (request.url != address) request.fallback = address;
  if (!ImageStore::IsWebAddress(address))
    request.direct = [](const std::string&, const CancelToken*) { return RequestOutcome(); };
  return request;
}

ItemPictures::ItemPictures(const ItemContext& ctx) : pictures_(ctx.pictures) {
  if (pictures_) return;
  const int limit =
      ctx.install ? ctx.install->picturesInFlight : InstallSettings{}.picturesInFlight;
  own_ = std::make_unique<PictureDownloads>(nullptr, nullptr, limit);
  pictures_ = own_.get();
}

void PictureDownloads::Abandon() {
  // No request is under way, so no flight can be answered any more.
  for (auto it = flights_.begin(); it != flights_.end();)
    it = it->second.answered ? std::next(it) : flights_.erase(it);
  outstanding_ = 0;
  ++epoch_;
}

void PictureDownloads::Drop() {
  queue_.clear();
  ready_.clear();
  parked_.clear();
  // Answers still to come find no one waiting and are kept like a prefetch's.
  for (auto& [url, flight] : flights_) flight.waiters.clear();
  outstanding_ = 0;
  ++epoch_;
}

}  // namespace plexomar
