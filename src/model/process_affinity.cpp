#include "model/process_affinity.h"

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace plexomar {

bool RestrictToFirstProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  // On Linux the mask belongs to one thread, so each existing thread is set.
  bool ok = sched_setaffinity(0, sizeof set, &set) == 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    pid_t tid = 0;
    try {
      tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    } catch (...) {
      continue;
    }
    ok = sched_setaffinity(tid, sizeof set, &set) == 0 && ok;
  }
  return ok;
}

}  // namespace plexomar
