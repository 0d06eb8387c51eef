#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "gui/json_encoding.h"
#include "gui/page_call_queue.h"

namespace vellumor::gui {
namespace {

// A page that draws only when the test lets it: the first call holds until released.
struct SlowPage {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool first_started = false;
  std::vector<std::string> calls;
  std::vector<std::size_t> batches;

  void call(const std::vector<PageCall>& batch) {
    std::unique_lock lock(mutex);
    first_started = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    for (const auto& one : batch) calls.push_back(page_call(one.function_name, one.arguments));
    batches.push_back(batch.size());
  }
};

// What queued while the page was busy goes to it in one batch, every end in order, only the
// newest sub-step of each document.
TEST(PageCallQueue, TheRunNeverWaitsAndOnlyTheLatestSubStepOfADocumentIsKept) {
  SlowPage page;
  {
    PageCallQueue queue([&](const std::vector<PageCall>& batch) { page.call(batch); });
    queue.post("updateCurrentFile", {PageArgument(std::string("a.pdf")), PageArgument(std::int64_t{1})});
    {
      std::unique_lock lock(page.mutex);
      page.changed.wait(lock, [&] { return page.first_started; });
    }
    // The page is busy with the first call; these return at once.
    queue.post("updateCurrentFile", {PageArgument(std::string("b.pdf")), PageArgument(std::int64_t{2})});
    for (int step = 1; step <= 3; ++step) {
      queue.post("updateSubStep", {PageArgument(std::string("a page ") + std::to_string(step)), PageArgument(std::int64_t{1})}, 1);
      queue.post("updateSubStep", {PageArgument(std::string("b page ") + std::to_string(step)), PageArgument(std::int64_t{2})}, 2);
    }
    queue.post("updateProgress", {PageArgument(std::int64_t{1}), PageArgument(std::int64_t{2})});
    queue.post("updateProgress", {PageArgument(std::int64_t{2}), PageArgument(std::int64_t{2})});
    {
      std::lock_guard lock(page.mutex);
      page.released = true;
    }
    page.changed.notify_all();
  }  // the queue makes what is left before it goes
  EXPECT_EQ(page.calls, (std::vector<std::string>{
                            R"(updateCurrentFile("a.pdf", 1))",
                            R"(updateCurrentFile("b.pdf", 2))",
                            R"(updateSubStep("a page 3", 1))",
                            R"(updateSubStep("b page 3", 2))",
                            "updateProgress(1, 2)",
                            "updateProgress(2, 2)",
                        }));
  EXPECT_EQ(page.batches, (std::vector<std::size_t>{1, 5}));
}

}  // namespace
}  // namespace vellumor::gui
