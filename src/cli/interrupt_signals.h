#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vellumor::cli {

// Turns Ctrl-C (SIGINT) and SIGTERM into calls on an ordinary thread, so the handlers may lock,
// log and call into the run, which a signal handler may not. The first signal calls first, any
// later one calls again. Construct it before starting other threads: they inherit the blocked
// signal mask and so never take the signal themselves. SIGTERM goes straight to again.
class InterruptSignals {
 public:
  InterruptSignals(std::function<void()> first, std::function<void()> again);
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  int count() const { return count_.load(); }

 private:
  void listen();
  void close_descriptors();

  std::function<void()> first_;
  std::function<void()> again_;
  std::atomic<int> count_{0};
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  std::thread listener_;
};

}  // namespace vellumor::cli
