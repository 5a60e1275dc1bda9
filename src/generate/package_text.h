#pragma once
// The records of one run, held in memory until the run's end writes them out.
// Workers append whole records at once, so one lock covers the text and the
// success count together: a record is never counted without being kept.

#include <mutex>
#include <string>

namespace plexomar {

class PackageText {
 public:
  /// Appends one finished record line and counts it as a success.
  void AppendRecord(const std::string& line) {
    std::lock_guard lock(mutex_);
    text_ += line;
    ++successes_;
  }
  int Successes() const {
    std::lock_guard lock(mutex_);
    return successes_;
  }
  /// The whole text; only for the run's end, when no worker appends any more.
  std::string& Text() { return text_; }
  const std::string& Text() const { return text_; }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  int successes_ = 0;
};

}  // namespace plexomar
