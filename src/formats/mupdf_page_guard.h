#pragma once
// Stopping MuPDF inside a long page. MuPDF looks at its cookie's abort flag while it interprets
// a page; a watcher thread raises that flag when the user asks to stop or the page has used up
// its time budget, so neither a skip nor a hostile page has to wait for the page to end.
//
// One watcher thread serves every guard of the process and lives as long as the process. A
// thread of each guard's own was started for each document and joined at its end; on a busy
// machine that join often waited a whole scheduler tick for the watcher to be scheduled.

#include <mupdf/fitz.h>

#include <chrono>
#include <functional>

namespace vellumor::formats {

class PageRunGuard {
 public:
  enum class Stop { none, requested, over_budget };

  // stop_requested is polled from the watcher thread, so it must be safe to call from there
  // (and quick: the watcher holds a lock that every guard's page start and end take).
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
  friend class PageWatcher;
  // From the watcher, with its lock held: raises the flag if the page must stop. True while the
  // page still needs watching.
  bool check(std::chrono::steady_clock::time_point now);

  std::function<bool()> stop_requested_;
  const std::chrono::milliseconds page_budget_;
  fz_cookie cookie_{};
  // Under the watcher's lock.
  Stop stop_ = Stop::none;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace vellumor::formats
