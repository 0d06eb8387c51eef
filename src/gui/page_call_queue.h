#pragma once
// Page calls from a background run, made on a thread of their own, so that the run never waits
// for the page to draw. Calls are made in the order they were posted; of the calls posted with a
// key and not made yet, only the latest for that function and key is kept (a document's
// sub-steps come faster than a busy page draws them, and only the newest is worth showing).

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
  using Caller = std::function<void(std::string_view function_name, const std::vector<PageArgument>& arguments)>;

  explicit PageCallQueue(Caller caller);
  // Makes the calls still queued, then ends its thread.
  ~PageCallQueue();
  PageCallQueue(const PageCallQueue&) = delete;
  PageCallQueue& operator=(const PageCallQueue&) = delete;

  void post(std::string function_name, std::vector<PageArgument> arguments,
            std::optional<std::int64_t> coalesce_key = std::nullopt);

 private:
  struct Call {
    std::string function_name;
    std::vector<PageArgument> arguments;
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
