/*
 * Runs each job on its own thread, with a list entry that lasts until the thread is joined.
 * start() also joins finished threads, close() requests a stop and waits up to a limit, and the
 * destructor joins the rest without one. mutex_ guards the list and the closed state.
 */
#include "gui/job_runner.h"

#include <exception>

#include "core/log.h"

namespace vellumor::gui {
namespace {

log::Logger logger() { return log::get("gui.job_runner"); }

thread_local std::stop_token current_job_stop;

}  // namespace

JobRunner::~JobRunner() {
  std::list<Entry> all;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& entry : entries_) entry.thread.request_stop();
    all.swap(entries_);
  }
  // jthread joins on destruction, outside the lock the jobs take when they finish.
  all.clear();
}

// The caller must hold mutex_. Splicing moves the list node itself, so a job's reference to its
// entry stays valid.
void JobRunner::reap_finished_locked(std::list<Entry>& finished) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->finished) finished.splice(finished.end(), entries_, it);
    it = next;
  }
}

// Returns false, without running the job, once the runner is closed.
bool JobRunner::start(std::string name, Job job) {
  std::list<Entry> finished;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    reap_finished_locked(finished);
    Entry& entry = entries_.emplace_back();
    entry.name = std::move(name);
    // The thread starts only after its entry exists, so it can always mark it finished.
    entry.thread = std::jthread([this, &entry, job = std::move(job)](std::stop_token stop) {
      current_job_stop = stop;
      try {
        job(stop);
      } catch (const std::exception& error) {
        logger()->error(entry.name + " failed: " + error.what());
      } catch (...) {
        logger()->error(entry.name + " failed");
      }
      // A job that ends at once waits here until start() has stored its thread and released the
      // lock.
      std::lock_guard done(mutex_);
      entry.finished = true;
      changed_.notify_all();
    });
  }
  // Joined outside the lock: each of them has already left its job.
  finished.clear();
  return true;
}

// Entries stay in the list even on timeout; the destructor joins them.
bool JobRunner::close(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  for (auto& entry : entries_) entry.thread.request_stop();
  const bool all_done = changed_.wait_for(lock, limit, [this] {
    for (const auto& entry : entries_) {
      if (!entry.finished) return false;
    }
    return true;
  });
  if (!all_done) {
    for (const auto& entry : entries_) {
      if (!entry.finished) logger()->warn(entry.name + " is still running");
    }
  }
  return all_done;
}

// Outside a job this token has no stop state, so it reports no stop request.
std::stop_token JobRunner::current_stop_token() { return current_job_stop; }

std::size_t JobRunner::running() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& entry : entries_) count += entry.finished ? 0 : 1;
  return count;
}

}  // namespace vellumor::gui
