#pragma once
// Page calls from a background run, made on a thread of their own, so that the run never waits
// for the page to draw. Calls are made in the order they were posted; those that queued while the
// page was busy go to it together, in one batch (one round trip to the page instead of one each).
// Of the calls posted with a key and not made yet, only the latest for that function and key is
// kept (a document's sub-steps come faster than a busy page draws them, and only the newest is
// worth showing).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gui/json_encoding.h"

namespace vellumor::gui {

class PageCallQueue {
 public:
  // Makes a batch of calls, in order.
  using Caller = std::function<void(const std::vector<PageCall>& calls)>;

  explicit PageCallQueue(Caller caller);
  // Makes the calls still queued, then ends its thread.
  ~PageCallQueue();
  PageCallQueue(const PageCallQueue&) = delete;
  PageCallQueue& operator=(const PageCallQueue&) = delete;

  void post(std::string function_name, std::vector<PageArgument> arguments,
            std::optional<std::int64_t> coalesce_key = std::nullopt);

 private:
  struct Call {
    PageCall call;
    std::optional<std::int64_t> key;
  };

  void drain();

  Caller caller_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Call> pending_;
  bool closing_ = false;
  std::thread thread_;  // last: it uses everything above
};

}  // namespace vellumor::gui
