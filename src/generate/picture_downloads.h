#pragma once
// An item's pictures, fetched side by side and each address once per run.
//
// A step queues its pictures (Fetch) with what to do with each answer, then
// waits (Wait) or, in an item's finish part, looks in now and then (Pump)
// while its worker does other work; the answers are handled on the worker's
// own thread, one at a time, so the step writes its files and log lines as
// it always did, only no longer one request after another. The pictures go
// to the fetcher's lane as they are queued; up to `limit` are in flight at
// once and the lane sends the next as one ends, without waiting for this
// thread. A paused worker hands over none (and a paused run's fetcher sends
// none), and a stopped run leaves Wait at once with the requests cancelled.
//
// A picture that came is made ready for the listing tool (Prepare,
// listing_picture.h) on the run's picture pool, and the step hears of it
// once that is done, with the answers.
//
// A picture the run already has (an earlier item's, or a main image the SKU
// pictures or the description use again) is not asked for again: the later
// use gets the same bytes, read back from the file the first use wrote, and
// stores them under its own name. A picture another worker is asking for at
// that moment is waited for. Only answers that are pictures count: an error
// page or an empty answer is asked for again by the next use.

#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "generate/item_context.h"
#include "generate/listing_picture.h"
#include "web/picture_fetcher.h"
#include "web/request_limits.h"

namespace plexomar {

/// The pictures a run has fetched so far, by address. Shared by the workers.
/// Of those stored in files it remembers the kStoredPictures used last, so
/// a run of any length holds the same few: a picture is used again by the
/// item it came with or one close after it (a shop's banner, used by every
/// item, stays among them).
class PictureCache {
 public:
  static constexpr std::size_t kStoredPictures = 4096;

  enum class Outcome {
    Fetch,  // nobody has it: ask for it, then Publish or Release
    Have,   // bytes holds it
    Wait,   // another request for it is under way: take it again shortly
  };
  struct Claim {
    Outcome outcome = Outcome::Fetch;
    std::string bytes;
  };
  Claim Take(const std::string& url);
  /// A picture came for url; later uses get it from memory until it is Stored.
  void Publish(const std::string& url, const std::string& bytes);
  /// The request for url gave nothing usable; the next use asks again.
  void Release(const std::string& url);
  /// The bytes of url are in this file now (the memory copy goes).
  void Stored(const std::string& url, const std::filesystem::path& file);
  /// Forgets a picture still held in memory only (its item was left).
  void DropUnstored(const std::string& url);

  /// Whether an answer is a picture a later use may take as it is.
  static bool Usable(std::string_view bytes);

 private:
  // Neither bytes nor file: a request for it is under way. The file is kept
  // as its native text: a path object holds each of its parts besides, and a
  // run remembers tens of thousands of pictures.
  struct Entry {
    std::shared_ptr<const std::string> bytes;
    std::string file;
    std::list<std::string>::iterator used;  // its place in used_, once it has a file
  };
  // The entry has been used (it has a file): it goes to the end of used_,
  // and the stored picture used longest ago is forgotten when too many are.
  void Touch(const std::string& url, Entry& entry, bool known);
  void Forget(std::unordered_map<std::string, Entry>::iterator it);

  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> used_;  // addresses of the entries with a file, used longest ago first
};

class PicturePool;

class PictureDownloads {
 public:
  /// A request made on the spot instead of over the fetcher (test doubles).
  using Direct = std::function<RequestOutcome(const std::string& url, const CancelToken* cancel)>;

  struct Request {
    Client route = Client::Plain;  // whose defaults the picture is asked for with
    std::string url;
    /// Asked for when url brings no picture (url is a full-size form of it).
    std::string fallback;
    bool fresh = false;              // ask again even when the run has it (a retry)
    Direct direct;                   // empty: over the fetcher
    std::function<void()> starting;  // when its turn comes (its log line)
    // failure: why the request was given up, for the first use of its answer only
    std::function<void(std::string bytes, RequestFailure failure)> done;
  };

  /// fetcher, cache: the run's; null makes ones of this object's own.
  /// limit: requests in flight at once (at least 1). pool: the run's
  /// picture pool; null makes pictures ready on this thread.
  PictureDownloads(PictureFetcher* fetcher, PictureCache* cache, int limit,
                   PicturePool* pool = nullptr, PictureSettings settings = {});
  /// Cancels what is still in flight.
  ~PictureDownloads();
  PictureDownloads(const PictureDownloads&) = delete;
  PictureDownloads& operator=(const PictureDownloads&) = delete;

  /// Queues a picture; its calls run on this thread, inside Wait.
  void Fetch(Request request);
  /// Queues a picture ahead of the others (the next try of one under way).
  void FetchNext(Request request);
  /// Asks for a picture ahead of the step that uses it, without a line; the
  /// step's Fetch of the same address takes the answer.
  void Prefetch(Client route, const std::string& url, const CancelToken* cancel);
  /// Runs the queued pictures until each has been handled. False when the
  /// run was stopped: what is left is dropped and cancelled.
  bool Wait(const ItemContext& ctx);

  enum class Progress {
    Settled,  // every queued picture has been handled
    Pending,  // answers are still to come (AwaitAnswer sleeps until they are in)
    Stopped,  // the run was stopped: what was left is dropped and cancelled
  };
  /// Wait without the waiting: handles the answers in and hands the queued
  /// pictures to the lane. Holds only while the run is paused.
  Progress Pump(const ItemContext& ctx);
  /// Sleeps until the answers to all of this object's requests are in (or a
  /// while), or a little while when there is none to wait for (another
  /// worker's request).
  void AwaitAnswer();
  /// Makes a picture that came ready for the listing tool under the run's
  /// picture settings; `then` gets it on this thread, at once when the bytes
  /// need nothing, else inside Wait or Pump once the pool is through.
  void Prepare(std::string bytes, PictureUse use, std::function<void(ReadyPicture)> then);
  /// The bytes fetched from url now lie in file, for later uses in the run.
  void Stored(const std::string& url, const std::filesystem::path& file, std::string_view bytes);

 private:
  struct Flight {
    std::vector<std::function<void(std::string)>> waiters;
    bool answered = false;  // a prefetch whose answer waits for its step
    std::string bytes;
  };
  void Start(Request request, const CancelToken* cancel, bool ahead = false);
  std::function<void(std::string)> Answering(Request& request);
  void Send(const Request& request, const CancelToken* cancel, bool ahead = false);
  void OnAnswer(const std::string& url, RequestOutcome outcome);
  void Drop();
  void Abandon();
  PictureFetcher::Lane* LaneOrNull();

  std::unique_ptr<PictureFetcher> ownFetcher_;
  std::unique_ptr<PictureCache> ownCache_;
  PictureFetcher* fetcher_;
  PictureCache* cache_;
  PicturePool* pool_;
  const PictureSettings settings_;
  // Counts Drop and Abandon: a picture the pool finishes after one belongs
  // to requests given up.
  unsigned long long epoch_ = 0;
  std::unique_ptr<PictureFetcher::Lane> lane_;  // made at the first request
  int limit_;
  int outstanding_ = 0;  // Fetch requests not yet handled
  // Not handed to the lane yet; FetchNext's go before the lane's waiting ones.
  std::deque<std::pair<Request, bool>> queue_;
  std::vector<Request> parked_;  // waiting for another worker's request
  std::deque<std::pair<std::function<void(std::string)>, std::string>> ready_;
  std::map<std::string, Flight> flights_;  // this object's requests under way, by address
  // Why the last request for an address was given up, until its first use
  // hears of it (later uses of the same answer do not say it again).
  std::map<std::string, RequestFailure> problems_;
  std::shared_ptr<std::mutex> publishedMutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> published_ =
      std::make_shared<std::vector<std::string>>();
};

/// A request for the picture at address (http or https; anything else
/// answers nothing without a request): its full size first, the address as
/// given when that brings no picture.
PictureDownloads::Request PictureRequest(Client route, const std::string& address);

/// The item's downloads (ctx.pictures), or ones of its own for a step run
/// without them.
class ItemPictures {
 public:
  explicit ItemPictures(const ItemContext& ctx);
  PictureDownloads& operator*() { return *pictures_; }
  PictureDownloads* operator->() { return pictures_; }

 private:
  std::unique_ptr<PictureDownloads> own_;
  PictureDownloads* pictures_;
};

}  // namespace plexomar
