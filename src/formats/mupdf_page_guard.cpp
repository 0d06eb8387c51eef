#include "formats/mupdf_page_guard.h"

#include <atomic>

namespace vellumor::formats {
namespace {

// How soon a stop request reaches a page that is being interpreted.
constexpr std::chrono::milliseconds kWatchInterval{20};

}  // namespace

PageRunGuard::PageRunGuard(std::function<bool()> stop_requested, std::chrono::milliseconds page_budget)
    : stop_requested_(std::move(stop_requested)), page_budget_(page_budget), watcher_([this] { watch(); }) {}

PageRunGuard::~PageRunGuard() {
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

fz_cookie* PageRunGuard::begin_page() {
  {
    std::lock_guard lock(mutex_);
    cookie_ = fz_cookie{};
    stop_ = Stop::none;
    deadline_ = std::chrono::steady_clock::now() + page_budget_;
    watching_ = true;
  }
  wake_.notify_all();
  return &cookie_;
}

PageRunGuard::Stop PageRunGuard::end_page() {
  std::lock_guard lock(mutex_);
  watching_ = false;
  return stop_;
}

void PageRunGuard::watch() {
  std::unique_lock lock(mutex_);
  while (!shutting_down_) {
    if (!watching_ || stop_ != Stop::none) {
      wake_.wait(lock);
      continue;
    }
    wake_.wait_for(lock, kWatchInterval);
    if (!watching_ || shutting_down_) continue;
    if (stop_requested_ && stop_requested_()) {
      stop_ = Stop::requested;
    } else if (std::chrono::steady_clock::now() >= deadline_) {
      stop_ = Stop::over_budget;
    }
    // MuPDF reads the flag without synchronisation; an atomic store is the most we can offer.
    if (stop_ != Stop::none) std::atomic_ref<int>(cookie_.abort).store(1);
  }
}

}  // namespace vellumor::formats
