#pragma once
// Handing work to the UI thread (the GTK main loop) and waiting for its answer from others.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace vellumor::gui::gtk {

// Queues the task for the UI thread's main loop; runs it at once when called on the UI thread.
void post_to_ui(std::function<void()> task);

// True on the thread that runs the main loop.
bool on_ui_thread();

// Marks the calling thread as the UI thread; called once by the loop's owner.
void mark_ui_thread();

// One answer handed from the UI thread to one waiting thread.
template <typename Value>
class Answer {
 public:
  void deliver(Value value) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    value_ = std::move(value);
    done_ = true;
    ready_.notify_all();
  }
  void fail(std::string message) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    error_ = std::move(message);
    done_ = true;
    ready_.notify_all();
  }
  // Blocks until delivered; throws Failure with the message of a failure.
  template <typename Failure = std::runtime_error>
  Value wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return done_; });
    if (error_) throw Failure(*error_);
    return std::move(*value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  std::optional<Value> value_;
  std::optional<std::string> error_;
};

struct Nothing {};

}  // namespace vellumor::gui::gtk
