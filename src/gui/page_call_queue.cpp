/*
 * Passes page calls from the posting threads to one thread that makes them in batches. post adds
 * to or updates pending_ under mutex_ and wakes drain, which takes the whole queue at once and
 * runs caller_ on it. The destructor sets closing_, wakes the thread and joins it, so the queue is
 * emptied before the members go.
 */
#include "gui/page_call_queue.h"

#include <algorithm>

namespace vellumor::gui {

PageCallQueue::PageCallQueue(Caller caller) : caller_(std::move(caller)), thread_([this] { drain(); }) {}

PageCallQueue::~PageCallQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

void PageCallQueue::post(std::string function_name, std::vector<PageArgument> arguments,
                         std::optional<std::int64_t> coalesce_key) {
  {
    std::lock_guard lock(mutex_);
    if (coalesce_key) {
      const auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Call& call) {
        return call.key == coalesce_key && call.call.function_name == function_name;
      });
      if (same != pending_.end()) {
        // The newer arguments take over the older call's place in the queue, and no wake-up is
        // needed because that call is still pending.
        same->call.arguments = std::move(arguments);
        return;
      }
    }
    pending_.push_back(Call{PageCall{std::move(function_name), std::move(arguments)}, coalesce_key});
  }
  posted_.notify_one();
}

void PageCallQueue::drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return closing_ || !pending_.empty(); });
    // The queue can be empty here only when closing, so calls queued before the close are still
    // made.
    if (pending_.empty()) return;
    std::vector<PageCall> batch;
    batch.reserve(pending_.size());
    for (auto& pending : pending_) batch.push_back(std::move(pending.call));
    pending_.clear();
    lock.unlock();
    // The lock is released during the call, so post does not wait for the page.
    caller_(batch);
    lock.lock();
  }
}

}  // namespace vellumor::gui
