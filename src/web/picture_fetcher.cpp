#include "web/picture_fetcher.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "web/curl_global.h"
#include "web/curl_transfer.h"
#include "web/request_forms.h"

namespace plexomar {
namespace {

// How often the fetcher looks at the tokens of the requests in flight: Stop
// must end them well within a second.
constexpr int kWaitMs = 50;
constexpr int kLookMs = 20;
// Open connections kept for reuse; five workers with eight pictures each, and
// a few hosts.
constexpr long kConnectionCache = 64;
constexpr std::size_t kIdleHandles = 64;
// A picture host that has had a request this long and sent nothing of its
// answer has most likely lost it (a slow link shows its first bytes well
// within it): the same request goes out once more beside it and the first
// whole answer counts.
constexpr std::chrono::milliseconds kSecondTryAfter{1000};

}  // namespace

// An answer as the lane hands it back: why the request was given up travels
// with it, so the worker can say so as if it had made the request itself.
struct Answer {
  PictureFetcher::Done done;
  RequestOutcome outcome;
};

struct PictureFetcher::Lane::State {
  explicit State(int most) : limit(std::max(most, 1)) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Answer> answers;
  int held = 0;  // handed to the fetcher, answer not in yet
  bool closing = false;
  const int limit;
  // The fetcher's thread's alone: requests not sent yet, and those in flight.
  std::deque<Job*> waiting;
  int sending = 0;
};

// One request: what it asks for, the transfer, and where the answer goes.
struct PictureFetcher::Job {
  std::shared_ptr<Lane::State> lane;
  Request request;
  Early early;
  Done done;
  bool ahead = false;  // before the lane's waiting requests
  std::unique_ptr<web_detail::EasyTransfer> transfer;
  std::chrono::steady_clock::time_point sent;
  // A request that was slow to answer and the second try sent beside it:
  // each names the other while both are in flight. A second try answers
  // only through the first, and only with a whole answer.
  Job* twin = nullptr;
  bool secondTry = false;

  bool Abandoned() const {
    if (request.cancel && request.cancel->IsCancelled()) return true;
    std::lock_guard lock(lane->mutex);
    return lane->closing;
  }

  // Hands the answer over; the job is done with. The lane's worker is woken
  // by the loop, once for all the answers one round of it brought.
  void Deliver(RequestOutcome outcome) {
    if (early) early(outcome.body);
    std::lock_guard lock(lane->mutex);
    --lane->held;
    if (!lane->closing) lane->answers.push_back({std::move(done), std::move(outcome)});
  }
};

// The fetcher's thread sleeps in epoll on the sockets libcurl names and on
// an eventfd the lanes write to. Only sockets with something to read or write
// are handed to libcurl: curl_multi_perform would look at every transfer in
// flight (a poll call each) on every wake-up, several dozen per answer.
struct PictureFetcher::Shared {
  CURLM* multi = nullptr;
  int epoll = -1;
  int wake = -1;  // eventfd: a lane has news
  std::mutex mutex;
  std::vector<std::unique_ptr<Job>> incoming;
  bool stopping = false;
  bool holding = false;  // nothing waiting is sent
  bool woken = false;    // the eventfd was written and the loop has not looked yet
  long timerMs = -1;   // libcurl's next timeout, as its timer callback set it
  std::chrono::steady_clock::time_point timerSet;
  std::thread thread;

  // The connections this thread opened, and what epoll watches of each. A
  // kept connection stays in the epoll set between its requests (parked):
  // taking it out and putting it back in cost two system calls per picture.
  // Only sockets opened here are parked: libcurl closes them through this
  // thread's callback, so the entry never outlives its descriptor (a
  // descriptor closed behind our back would keep a stale "watched" mark).
  struct Watch {
    std::uint32_t events = 0;
    bool registered = false;  // in the epoll set with `events`
    bool inUse = false;       // libcurl wants to hear of it
  };
  std::unordered_map<curl_socket_t, Watch> watches;

  // Wakes the loop; one write until the loop has taken what is waiting.
  void Wake(std::unique_lock<std::mutex>& lock) {
    if (woken || wake < 0) return;
    woken = true;
    lock.unlock();
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
  }
};

namespace {

int OnSocket(CURL*, curl_socket_t socket, int what, void* user, void* known) {
  auto* s = static_cast<PictureFetcher::Shared*>(user);
  const auto watch = s->watches.find(socket);
  if (what == CURL_POLL_REMOVE) {
    curl_multi_assign(s->multi, socket, nullptr);
    if (watch != s->watches.end()) {
      PictureFetcher::Shared::Watch& w = watch->second;
      w.inUse = false;
      // An idle connection waits for reading only; a socket left watched
      // for writing would wake the loop at once, over and over.
      if (w.registered && w.events == EPOLLIN) return 0;
      w.registered = false;
    }
    // The socket may be closed already, which took it out of the set.
    ::epoll_ctl(s->epoll, EPOLL_CTL_DEL, socket, nullptr);
    return 0;
  }
  epoll_event event{};
  event.data.fd = socket;
  if (what & CURL_POLL_IN) event.events |= EPOLLIN;
  if (what & CURL_POLL_OUT) event.events |= EPOLLOUT;
  if (watch != s->watches.end()) {
    PictureFetcher::Shared::Watch& w = watch->second;
    if (!w.registered) {
      if (::epoll_ctl(s->epoll, EPOLL_CTL_ADD, socket, &event) != 0 && errno == EEXIST)
        ::epoll_ctl(s->epoll, EPOLL_CTL_MOD, socket, &event);
    } else if (w.events != event.events) {
      ::epoll_ctl(s->epoll, EPOLL_CTL_MOD, socket, &event);
    }
    w.events = event.events;
    w.registered = true;
    w.inUse = true;
  } else if (known) {
    ::epoll_ctl(s->epoll, EPOLL_CTL_MOD, socket, &event);
  } else if (::epoll_ctl(s->epoll, EPOLL_CTL_ADD, socket, &event) != 0 && errno == EEXIST) {
    ::epoll_ctl(s->epoll, EPOLL_CTL_MOD, socket, &event);
  }
  if (!known) curl_multi_assign(s->multi, socket, s);  // any mark: the socket is in the set
  return 0;
}

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* s = static_cast<PictureFetcher::Shared*>(user);
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket == CURL_SOCKET_BAD) return CURL_SOCKET_BAD;
  s->watches[socket] = {};
  return socket;
}

int OnCloseSocket(void* user, curl_socket_t socket) {
  auto* s = static_cast<PictureFetcher::Shared*>(user);
  s->watches.erase(socket);
  return ::close(socket);  // also takes it out of the epoll set
}

int OnTimer(CURLM*, long timeoutMs, void* user) {
  auto* s = static_cast<PictureFetcher::Shared*>(user);
  s->timerMs = timeoutMs;
  s->timerSet = std::chrono::steady_clock::now();
  return 0;
}

}  // namespace

PictureFetcher::PictureFetcher() : shared_(std::make_unique<Shared>()) {
  web_detail::EnsureCurl();
  Shared& s = *shared_;
  s.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.epoll >= 0 && s.wake >= 0) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = s.wake;
    if (::epoll_ctl(s.epoll, EPOLL_CTL_ADD, s.wake, &event) == 0) s.multi = curl_multi_init();
  }
  if (s.multi) {
    curl_multi_setopt(s.multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(s.multi, CURLMOPT_MAXCONNECTS, kConnectionCache);
    curl_multi_setopt(s.multi, CURLMOPT_SOCKETFUNCTION, OnSocket);
    curl_multi_setopt(s.multi, CURLMOPT_SOCKETDATA, &s);
    curl_multi_setopt(s.multi, CURLMOPT_TIMERFUNCTION, OnTimer);
    curl_multi_setopt(s.multi, CURLMOPT_TIMERDATA, &s);
  }
  s.thread = std::thread([this] { Run(); });
}

PictureFetcher::~PictureFetcher() {
  Shared& s = *shared_;
  {
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.Wake(lock);
  }
  s.thread.join();
  if (s.multi) curl_multi_cleanup(s.multi);
  if (s.wake >= 0) ::close(s.wake);
  if (s.epoll >= 0) ::close(s.epoll);
}

void PictureFetcher::Hold(bool held) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.holding = held;
  s.Wake(lock);
}

void PictureFetcher::Run() {
  Shared& s = *shared_;
  std::unordered_set<Job*> active;
  std::vector<std::unique_ptr<Job>> owned;
  // Lanes with requests waiting for their turn.
  std::vector<std::shared_ptr<Lane::State>> backlog;
  bool holding = false;
  auto lastLook = std::chrono::steady_clock::now();
  auto release = [&](Job* job) {
    for (auto it = owned.begin(); it != owned.end(); ++it) {
      if (it->get() == job) {
        std::swap(*it, owned.back());
        owned.pop_back();
        return;
      }
    }
  };
  // The transfer is done with (or never went out): answer, then forget it.
  // Transfers that ended are kept and used again (EasyTransfer::Reuse).
  std::vector<std::unique_ptr<web_detail::EasyTransfer>> idle;
  // Lanes with answers not yet told of them: a worker is woken once for all
  // the answers a round of the loop brought it, not once for each.
  std::vector<std::shared_ptr<Lane::State>> told;
  auto deliver = [&](Job* job, RequestOutcome outcome) {
    if (std::find(told.begin(), told.end(), job->lane) == told.end()) told.push_back(job->lane);
    job->Deliver(std::move(outcome));
    release(job);
  };
  // A lane's thread waits for all its answers (RunFinished): it is woken
  // once they are in, not for each round that brought some.
  auto tell = [&] {
    for (const auto& lane : told) {
      bool all = false;
      {
        std::lock_guard lock(lane->mutex);
        all = lane->held == 0;
      }
      if (all) lane->changed.notify_all();
    }
    told.clear();
  };
  // Ends the transfer and keeps its handle for another; the outcome is the
  // caller's to hand on.
  auto end = [&](Job* job, bool done, CURLcode code, bool cancelled) {
    if (active.erase(job)) {
      curl_multi_remove_handle(s.multi, static_cast<CURL*>(job->transfer->Handle()));
      if (!job->secondTry) --job->lane->sending;
    }
    web_detail::TransferResult result = job->transfer->Finish(done, code, cancelled);
    if (idle.size() < kIdleHandles) idle.push_back(std::move(job->transfer));
    job->transfer.reset();
    return web_detail::OutcomeOf(job->request, result);
  };
  auto finish = [&](Job* job, bool done, CURLcode code, bool cancelled) {
    RequestOutcome outcome = end(job, done, code, cancelled);
    Job* twin = job->twin;
    if (twin) twin->twin = nullptr;
    if (job->secondTry) {
      const bool whole = outcome.failure == RequestFailure::None && outcome.status >= 200 &&
                         outcome.status < 300;
      release(job);
      if (whole && twin) {
        end(twin, false, CURLE_OK, true);
        deliver(twin, std::move(outcome));
      }
      return;
    }
    if (twin) {
      end(twin, false, CURLE_OK, true);
      release(twin);
    }
    deliver(job, std::move(outcome));
  };
  auto launch = [&](Job* job) {
    std::optional<web_detail::TransferSpec> spec = web_detail::TransferOf(job->request);
    if (!spec || !s.multi) {
      if (!job->secondTry) return deliver(job, web_detail::NotSent());  // as Fetch would
      job->twin->twin = nullptr;
      return release(job);
    }
    spec->offerHttp2 = true;
    spec->pump = nullptr;  // never the window's events on this thread
    // One that served the same use of the program's cookies keeps its
    // handle; the newest first, its connection the likeliest still open.
    auto kept = std::find_if(idle.rbegin(), idle.rend(), [&](const auto& transfer) {
      return transfer->UsesStore() == spec->useStore;
    });
    if (kept == idle.rend()) kept = idle.rbegin();
    if (kept != idle.rend()) {
      job->transfer = std::move(*kept);
      idle.erase(std::next(kept).base());
      job->transfer->Reuse(*spec);
    } else {
      job->transfer = std::make_unique<web_detail::EasyTransfer>(*spec);
    }
    CURL* easy = static_cast<CURL*>(job->transfer->Handle());
    if (!easy) return finish(job, false, CURLE_OK, false);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, job);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &s);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &s);
    // Over TLS the request waits for the host's first connection to say
    // whether it multiplexes, rather than opening one connection each.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, spec->url.rfind("https:", 0) == 0 ? 1L : 0L);
    if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) return finish(job, false, CURLE_OK, false);
    active.insert(job);
    job->sent = std::chrono::steady_clock::now();
    if (!job->secondTry) ++job->lane->sending;
  };
  // Requests in flight that have heard nothing for a while get a second try.
  auto tryAgainBeside = [&](std::chrono::steady_clock::time_point now) {
    std::vector<Job*> slow;
    for (Job* job : active) {
      if (job->secondTry || job->twin || now - job->sent < kSecondTryAfter) continue;
      // A second request to a page's host would break its pace of one
      // request per worker: only pictures get one.
      if (job->request.kind != RequestKind::Picture) continue;
      // Counted from when the request went out: a connection still being
      // made (the host slow to accept it) is the kernel's to retry.
      CURL* easy = static_cast<CURL*>(job->transfer->Handle());
      curl_off_t sentUs = 0, firstByteUs = 0;
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sentUs);
      curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByteUs);
      if (sentUs > 0 && firstByteUs == 0 &&
          now - job->sent - std::chrono::microseconds(sentUs) >= kSecondTryAfter)
        slow.push_back(job);
    }
    for (Job* job : slow) {
      auto second = std::make_unique<Job>();
      second->lane = job->lane;
      second->request = job->request;
      second->secondTry = true;
      second->twin = job;
      job->twin = second.get();
      Job* raw = second.get();
      owned.push_back(std::move(second));
      launch(raw);
    }
  };
  // Sends what waits, lane by lane up to each lane's limit.
  auto sendWaiting = [&] {
    for (auto it = backlog.begin(); it != backlog.end();) {
      Lane::State& lane = **it;
      while (!holding && lane.sending < lane.limit && !lane.waiting.empty()) {
        Job* job = lane.waiting.front();
        lane.waiting.pop_front();
        launch(job);
      }
      it = lane.waiting.empty() ? backlog.erase(it) : std::next(it);
    }
  };
  // Waiting requests whose token was cancelled or whose lane closed are
  // answered as cancelled without being sent.
  auto dropAbandonedWaiting = [&](bool all) {
    for (const auto& lane : backlog) {
      std::deque<Job*> kept;
      for (Job* job : lane->waiting) {
        if (all || job->Abandoned())
          deliver(job, RequestOutcome::Of({}, RequestFailure::Cancelled));
        else
          kept.push_back(job);
      }
      lane->waiting.swap(kept);
    }
  };
  auto collect = [&] {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Job* job = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
      if (job && active.count(job)) finish(job, true, message->data.result, false);
    }
  };
  auto timerDue = [&] {
    return s.timerMs >= 0 &&
           std::chrono::steady_clock::now() - s.timerSet >= std::chrono::milliseconds(s.timerMs);
  };

  std::array<epoll_event, 64> events{};
  for (;;) {
    std::vector<std::unique_ptr<Job>> fresh;
    bool stopping = false;
    {
      std::lock_guard lock(s.mutex);
      fresh.swap(s.incoming);
      stopping = s.stopping;
      holding = s.holding;
      s.woken = false;
    }
    for (auto& entry : fresh) {
      Job* job = entry.get();
      owned.push_back(std::move(entry));
      if (stopping || job->Abandoned()) {
        deliver(job, web_detail::NotSent());
        continue;
      }
      Lane::State& lane = *job->lane;
      if (lane.waiting.empty() &&
          std::find(backlog.begin(), backlog.end(), job->lane) == backlog.end())
        backlog.push_back(job->lane);
      if (job->ahead)
        lane.waiting.push_front(job);
      else
        lane.waiting.push_back(job);
    }

    // The tokens are looked at a few times a second, not on every socket
    // event: with dozens of pictures in flight the events come by the
    // hundred per second.
    const auto now = std::chrono::steady_clock::now();
    const bool look = stopping || now - lastLook >= std::chrono::milliseconds(kLookMs);
    if (look) {
      lastLook = now;
      dropAbandonedWaiting(stopping);
    }
    sendWaiting();
    if (!active.empty()) {
      // A new handle sets a timer of 0: it starts here, not a wait later.
      int running = 0;
      if (timerDue()) {
        s.timerMs = -1;
        curl_multi_socket_action(s.multi, CURL_SOCKET_TIMEOUT, 0, &running);
      }
      collect();
      if (look) {
        std::vector<Job*> abandoned;
        for (Job* job : active)
          if (!job->secondTry && (stopping || job->Abandoned())) abandoned.push_back(job);
        for (Job* job : abandoned) finish(job, false, CURLE_OK, true);
        if (!stopping) tryAgainBeside(now);
      }
      sendWaiting();  // in the places of those that ended
    }
    tell();
    if (stopping && active.empty() && backlog.empty()) {
      std::lock_guard lock(s.mutex);
      if (s.incoming.empty()) break;
      continue;
    }
    if (s.epoll < 0) {
      // No multi handle either: requests are answered empty as they come.
      std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
      continue;
    }

    long waitMs = active.empty() && backlog.empty() ? kWaitMs : kLookMs;
    if (!active.empty() && s.timerMs >= 0) {
      const auto left = std::chrono::milliseconds(s.timerMs) -
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - s.timerSet);
      waitMs = std::clamp<long>(static_cast<long>(left.count()), 0, waitMs);
    }
    const int n = ::epoll_wait(s.epoll, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(waitMs));
    for (int i = 0; i < n; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
      if (fd == s.wake) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t read = ::read(s.wake, &count, sizeof count);
        continue;
      }
      // A parked connection has news only when the host closed it: it leaves
      // the set, and libcurl finds it dead when it next looks at it.
      if (const auto watch = s.watches.find(fd); watch != s.watches.end() && !watch->second.inUse) {
        ::epoll_ctl(s.epoll, EPOLL_CTL_DEL, fd, nullptr);
        watch->second.registered = false;
        continue;
      }
      int flags = 0;
      if (what & (EPOLLIN | EPOLLHUP)) flags |= CURL_CSELECT_IN;
      if (what & EPOLLOUT) flags |= CURL_CSELECT_OUT;
      if (what & EPOLLERR) flags |= CURL_CSELECT_ERR;
      int running = 0;
      curl_multi_socket_action(s.multi, fd, flags, &running);
    }
    if (!active.empty()) {
      collect();
      sendWaiting();
    }
  }
  tell();
}

PictureFetcher::Lane::Lane(PictureFetcher& fetcher, int limit)
    : fetcher_(fetcher), state_(std::make_shared<State>(limit)) {}

PictureFetcher::Lane::~Lane() {
  std::unique_lock lock(state_->mutex);
  state_->closing = true;
  state_->answers.clear();
  if (state_->held == 0) return;
  lock.unlock();
  {
    // The fetcher drops the lane's requests at its next look; woken, that is now.
    std::unique_lock fetcherLock(fetcher_.shared_->mutex);
    fetcher_.shared_->Wake(fetcherLock);
  }
  lock.lock();
  state_->changed.wait(lock, [&] { return state_->held == 0; });
  state_->answers.clear();
}

void PictureFetcher::Lane::Start(Request request, Early early, Done done, bool ahead) {
  auto job = std::make_unique<Job>();
  job->lane = state_;
  job->request = std::move(request);
  job->early = std::move(early);
  job->done = std::move(done);
  job->ahead = ahead;
  {
    std::lock_guard lock(state_->mutex);
    ++state_->held;
  }
  Shared& s = *fetcher_.shared_;
  std::unique_lock lock(s.mutex);
  s.incoming.push_back(std::move(job));
  s.Wake(lock);
}

PictureFetcher::Lane::Later PictureFetcher::Lane::Expect() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->held;
  }
  return Later(state_);
}

PictureFetcher::Lane::Later& PictureFetcher::Lane::Later::operator=(Later&& other) noexcept {
  if (this != &other) {
    Settle(nullptr, nullptr);
    state_ = std::move(other.state_);
  }
  return *this;
}

PictureFetcher::Lane::Later::~Later() { Settle(nullptr, nullptr); }

void PictureFetcher::Lane::Later::Give(Done done, RequestOutcome outcome) {
  Settle(&done, &outcome);
}

bool PictureFetcher::Lane::Later::Abandoned() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->closing;
}

// The lane's thread is woken once nothing it waits for is left, as for
// the answers the fetcher brings.
void PictureFetcher::Lane::Later::Settle(Done* done, RequestOutcome* outcome) {
  if (!state_) return;
  bool all = false;
  {
    std::lock_guard lock(state_->mutex);
    --state_->held;
    if (done && !state_->closing)
      state_->answers.push_back({std::move(*done), std::move(*outcome)});
    all = state_->held == 0;
  }
  if (all) state_->changed.notify_all();
  state_.reset();
}

int PictureFetcher::Lane::InFlight() const {
  std::lock_guard lock(state_->mutex);
  return state_->held + static_cast<int>(state_->answers.size());
}


bool PictureFetcher::Lane::RunFinished(std::chrono::milliseconds wait) {
  std::deque<Answer> answers;
  {
    std::unique_lock lock(state_->mutex);
    // A wait of nothing must not reach the kernel: with a timeout already
    // past, the futex call still puts the thread to sleep for a moment.
    if (wait.count() > 0) state_->changed.wait_for(lock, wait, [&] { return state_->held == 0; });
    answers.swap(state_->answers);
  }
  for (auto& answer : answers)
    if (answer.done) answer.done(std::move(answer.outcome));
  return !answers.empty();
}

}  // namespace plexomar
