/*
 * Jobs pass through a mutex-guarded queue to threads that each run one at a time and leave once
 * the destructor raises the stop flag.
 */
#include "generate/picture_pool.h"

#include <algorithm>

#include "generate/listing_picture.h"

namespace plexomar {

PicturePool::PicturePool(int threads) : size_(std::max(threads, 1)) {}

PicturePool::~PicturePool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // Outside the lock: a job may let go of what waits for it as it goes.
  dropped.clear();
}

void PicturePool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // One thread is added per job until size_ is reached, even if an earlier one is idle.
    if (static_cast<int>(threads_.size()) < size_) threads_.emplace_back([this] { Work(); });
  }
  wake_.notify_one();
}

void PicturePool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so a long job holds up neither Post nor the other threads.
    job();
  }
  EndPictureThread();
}

}  // namespace plexomar
