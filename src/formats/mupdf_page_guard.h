#pragma once
// Stopping MuPDF inside a long page. MuPDF looks at its cookie's abort flag while it interprets
// a page; a watcher thread raises that flag when the user asks to stop or the page has used up
// its time budget, so neither a skip nor a hostile page has to wait for the page to end.

#include <mupdf/fitz.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vellumor::formats {

class PageRunGuard {
 public:
  enum class Stop { none, requested, over_budget };

  // stop_requested is polled from the watcher thread, so it must be safe to call from there.
  PageRunGuard(std::function<bool()> stop_requested, std::chrono::milliseconds page_budget);
  ~PageRunGuard();
  PageRunGuard(const PageRunGuard&) = delete;
  PageRunGuard& operator=(const PageRunGuard&) = delete;

  // Starts the budget of one page; pass the cookie to every MuPDF call for it.
  fz_cookie* begin_page();
  // Ends the page's watch and tells whether (and why) the cookie stopped it.
  Stop end_page();

  std::chrono::milliseconds page_budget() const { return page_budget_; }

 private:
  void watch();

  std::function<bool()> stop_requested_;
  const std::chrono::milliseconds page_budget_;
  fz_cookie cookie_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool watching_ = false;
  bool shutting_down_ = false;
  Stop stop_ = Stop::none;
  std::chrono::steady_clock::time_point deadline_;
  std::thread watcher_;
};

}  // namespace vellumor::formats
