#pragma once
// Answers a run takes once and gives every item that asks the same again
// (the publish form of a category, the SPU levels below a value): the first
// worker to need one asks the marketplace, later ones take its text. Only
// usable answers are kept.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace plexomar {

class RunAnswers {
 public:
  std::optional<std::string> Find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(key);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void Keep(const std::string& key, std::string text) {
    std::lock_guard lock(mutex_);
    answers_.try_emplace(key, std::move(text));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
};

}  // namespace plexomar
