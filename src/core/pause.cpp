#include "core/pause.h"

#include <condition_variable>
#include <mutex>

namespace vellumor {

bool pause_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing else wakes it: it returns on the stop or when the time is up.
  return !woken.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace vellumor
