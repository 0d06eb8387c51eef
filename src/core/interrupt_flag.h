#pragma once
// A flag that one thread raises and another polls, which can also wake work that is waiting
// (a child process, a timed wait) through a stop token, so that nothing has to poll to notice.

#include <atomic>
#include <mutex>
#include <stop_token>

namespace vellumor {

class InterruptFlag {
 public:
  // Safe from any thread at any time.
  void raise() {
    std::lock_guard lock(mutex_);
    raised_.store(true);
    source_.request_stop();
  }
  // Clears the flag; work started from now on gets a fresh token.
  void clear() {
    std::lock_guard lock(mutex_);
    raised_.store(false);
    if (source_.stop_requested()) source_ = std::stop_source();
  }
  bool is_raised() const { return raised_.load(); }
  // Stops when the flag is raised (at once if it already is).
  std::stop_token token() const {
    std::lock_guard lock(mutex_);
    return source_.get_token();
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> raised_{false};
  std::stop_source source_;
};

}  // namespace vellumor
