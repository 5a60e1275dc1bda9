#pragma once
// Picture requests side by side. One thread drives every picture request of
// a run on a multi handle of its own: HTTP/2 streams share a connection where
// the picture host offers it, otherwise several connections are kept open to
// the host and reused. Workers hand their pictures in through a lane each and
// take the answers back on their own thread, so everything a step does with a
// picture (files, log lines) still happens on the worker's thread.
//
// A lane keeps at most its limit of requests in flight; the others wait in
// the lane, in order, and the fetcher's thread sends the next the moment one
// ends, so a worker busy elsewhere never leaves its pictures idle. While the
// fetcher is held (a paused run) nothing waiting is sent. A request is
// cancelled by its token (looked at several times a second) or when its
// lane closes.
//
// A picture whose host has sent nothing of it for a second is asked for once
// more beside it. Other requests can go this way too (an item's description
// text, sent while its worker asks other hosts), without that second try.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "web/web_request.h"

namespace plexomar {

class PictureFetcher {
 public:
  PictureFetcher();
  /// Cancels what is still in flight and joins the fetcher's thread. Every
  /// lane must be gone first.
  ~PictureFetcher();
  PictureFetcher(const PictureFetcher&) = delete;
  PictureFetcher& operator=(const PictureFetcher&) = delete;

  /// Runs on the fetcher's thread the moment an answer is in, with the bytes
  /// Fetch would give (empty for a failed or cancelled request).
  using Early = std::function<void(const std::string& bytes)>;
  /// Runs on the lane's thread, inside Lane::RunFinished, with the outcome
  /// Fetch would give.
  using Done = std::function<void(RequestOutcome outcome)>;

  class Lane {
   public:
    struct State;

    /// limit: the lane's requests in flight at once (at least 1).
    Lane(PictureFetcher& fetcher, int limit);
    /// Cancels the lane's requests in flight and returns once the fetcher has
    /// let go of them; their Done calls never run.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    /// Sends the request when its turn comes, `ahead` of the lane's waiting
    /// ones or after them; its event pump never turns on the fetcher's thread.
    void Start(Request request, Early early, Done done, bool ahead = false);
    /// An answer another thread gives later (work done on a picture that
    /// came): InFlight counts it and RunFinished waits for it like a
    /// request's, and runs its Done. Dropped without Give, it is given up:
    /// the lane stops waiting for it.
    class Later {
     public:
      Later() = default;
      Later(Later&& other) noexcept = default;
      Later& operator=(Later&& other) noexcept;
      ~Later();
      /// Hands the answer to the lane (once; later calls do nothing).
      void Give(Done done, RequestOutcome outcome);
      /// The lane has closed: nobody takes the answer any more.
      bool Abandoned() const;

     private:
      friend class Lane;
      explicit Later(std::shared_ptr<State> state) : state_(std::move(state)) {}
      void Settle(Done* done, RequestOutcome* outcome);
      std::shared_ptr<State> state_;
    };
    Later Expect();

    /// Requests given (waiting or sent) whose answers RunFinished has not
    /// handed back yet.
    int InFlight() const;
    /// Waits up to `wait` for the answers of every request given, then runs
    /// the Done calls of every answer in, in the order they came. True when
    /// any ran.
    bool RunFinished(std::chrono::milliseconds wait);

   private:
    PictureFetcher& fetcher_;
    std::shared_ptr<State> state_;
  };

  /// While held, no waiting request is sent; those in flight go on.
  void Hold(bool held);

  struct Job;
  struct Shared;

 private:
  void Run();
  std::unique_ptr<Shared> shared_;
};

}  // namespace plexomar
