#include "formats/mupdf_page_guard.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vellumor::formats {
namespace {

// How soon a stop request reaches a page that is being interpreted.
constexpr std::chrono::milliseconds kWatchInterval{20};

}  // namespace

class PageWatcher {
 public:
  static PageWatcher& instance() {
    static PageWatcher watcher;
    return watcher;
  }

  PageWatcher(const PageWatcher&) = delete;
  PageWatcher& operator=(const PageWatcher&) = delete;

  std::mutex mutex;

  // With the lock held.
  void watch(PageRunGuard* guard) {
    if (std::find(guards_.begin(), guards_.end(), guard) == guards_.end()) guards_.push_back(guard);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    // A watcher that is timing pages already goes on to time this one; waking it for every page
    // cost a context switch per page.
    if (parked_) wake_.notify_one();
  }
  void forget(PageRunGuard* guard) { std::erase(guards_, guard); }

 private:
  PageWatcher() = default;
  ~PageWatcher() {
    {
      std::lock_guard lock(mutex);
      leaving_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!leaving_) {
      if (guards_.empty()) {
        parked_ = true;
        wake_.wait(lock);
        parked_ = false;
        continue;
      }
      wake_.wait_for(lock, kWatchInterval);
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(guards_, [now](PageRunGuard* guard) { return !guard->check(now); });
    }
  }

  std::condition_variable wake_;
  std::vector<PageRunGuard*> guards_;  // those with a page under watch
  bool parked_ = false;
  bool leaving_ = false;
  std::thread thread_;
};

PageRunGuard::PageRunGuard(std::function<bool()> stop_requested, std::chrono::milliseconds page_budget)
    : stop_requested_(std::move(stop_requested)), page_budget_(page_budget) {}

PageRunGuard::~PageRunGuard() {
  auto& watcher = PageWatcher::instance();
  std::lock_guard lock(watcher.mutex);
  watcher.forget(this);
}

fz_cookie* PageRunGuard::begin_page() {
  auto& watcher = PageWatcher::instance();
  std::lock_guard lock(watcher.mutex);
  cookie_ = fz_cookie{};
  stop_ = Stop::none;
  deadline_ = std::chrono::steady_clock::now() + page_budget_;
  watcher.watch(this);
  return &cookie_;
}

PageRunGuard::Stop PageRunGuard::end_page() {
  auto& watcher = PageWatcher::instance();
  std::lock_guard lock(watcher.mutex);
  watcher.forget(this);
  return stop_;
}

bool PageRunGuard::check(std::chrono::steady_clock::time_point now) {
  if (stop_requested_ && stop_requested_()) {
    stop_ = Stop::requested;
  } else if (now >= deadline_) {
    stop_ = Stop::over_budget;
  } else {
    return true;
  }
  // MuPDF reads the flag without synchronisation; an atomic store is the most we can offer.
  std::atomic_ref<int>(cookie_.abort).store(1);
  return false;
}

}  // namespace vellumor::formats
