#pragma once
// The run's picture work (decoding, converting, encoding) on a few threads
// beside the picture thread, so a worker neither decodes on its own thread
// nor waits for it longer than for the download: it hands a picture over as
// it hands over a request and takes the result back with the answers.
//
// Memory stays bounded: at most `threads` pictures are worked on at once,
// each read a strip at a time (listing_picture.h); the others wait as the
// bytes they already were. The threads start with the first job, so a run
// whose pictures need nothing starts none.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plexomar {

class PicturePool {
 public:
  /// Two: each picture is worked on by one thread, and a run's five workers
  /// mostly wait for the network.
  static constexpr int kDefaultThreads = 2;

  explicit PicturePool(int threads = kDefaultThreads);
  /// Drops the jobs not started and waits for the ones running.
  ~PicturePool();
  PicturePool(const PicturePool&) = delete;
  PicturePool& operator=(const PicturePool&) = delete;

  /// Runs the job on one of the pool's threads, in the order given.
  void Post(std::function<void()> job);

 private:
  void Work();

  const int size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace plexomar
