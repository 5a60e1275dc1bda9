#pragma once
// Notices a run gives once however many items meet the same condition (a
// category whose property list could not be had): the first worker to ask
// for a key gets true, every later one false.

#include <mutex>
#include <set>
#include <string>

namespace plexomar {

class RunNotices {
 public:
  bool First(const std::string& key) {
    std::lock_guard lock(mutex_);
    return seen_.insert(key).second;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> seen_;
};

}  // namespace plexomar
