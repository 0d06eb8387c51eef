#pragma once
// Owner of the shell's background work. Every job runs on a joinable thread with a stop token;
// nothing outlives the runner, because the runner asks its jobs to stop and joins them before it
// goes. Jobs report to the page only through the window's page calls, which hand their work to
// the UI thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace vellumor::gui {

class JobRunner {
 public:
  using Job = std::function<void(std::stop_token)>;

  JobRunner() = default;
  // Requests a stop and joins every job.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Runs the job on a thread of its own. A job that throws has its failure logged under name.
  // Returns false, starting nothing, once close() has been called.
  bool start(std::string name, Job job);

  // Refuses new jobs, asks every running job to stop, and waits up to limit for them to end.
  // True when none is left running.
  bool close(std::chrono::milliseconds limit);

  std::size_t running() const;

  // The stop token of the job running on the calling thread (a token that never stops on any
  // other thread), so that a wait deep inside a job, such as a page call's transfer, ends with
  // it without every layer in between passing the token on.
  static std::stop_token current_stop_token();

 private:
  struct Entry {
    std::string name;
    bool finished = false;
    std::jthread thread;
  };

  void reap_finished_locked(std::list<Entry>& finished);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Entry> entries_;
  bool closed_ = false;
};

}  // namespace vellumor::gui
