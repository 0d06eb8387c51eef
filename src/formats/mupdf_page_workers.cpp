#include "formats/mupdf_page_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/log.h"

namespace vellumor::formats {

class PdfPageWorkers::Worker final : public PdfPageWorker {
 public:
  Worker(int index, const PdfDocument* opened, const std::atomic<int>& stop_at,
         const std::function<bool()>& stop_requested, std::chrono::milliseconds page_budget)
      : index_(index),
        opened_(opened),
        stop_at_(stop_at),
        guard_([this, stop_requested] { return (stop_requested && stop_requested()) || page_abandoned(); }, page_budget) {}

  const PdfDocument& document() const override { return *opened_; }
  int index() const override { return index_; }
  PageRunGuard& guard() override { return guard_; }
  bool page_abandoned() const override {
    const int page = page_.load();
    return page >= 0 && page >= stop_at_.load();
  }

  // Opens this worker's own copy of the document the first time; false when that fails, and the
  // worker then takes no pages (the first worker always has the caller's document).
  bool ready(const MuPdfContext& base, const std::filesystem::path& file) {
    if (opened_) return true;
    if (open_failed_) return false;
    try {
      context_.emplace(base, MuPdfContext::kDefaultStoreSize);
      document_.emplace(*context_, file);
      opened_ = &*document_;
      log::get("formats.mupdf")->debug("Page worker {} opened its copy of {}", index_, file.filename().string());
      return true;
    } catch (const std::exception& error) {
      open_failed_ = true;
      document_.reset();
      context_.reset();
      log::get("formats.mupdf")->debug("A page worker could not open its copy of {}: {}", file.string(), error.what());
      return false;
    }
  }

  void set_page(int page) { page_.store(page); }

 private:
  const int index_;
  const PdfDocument* opened_;
  const std::atomic<int>& stop_at_;
  std::atomic<int> page_{-1};
  bool open_failed_ = false;
  // The document is declared after its context so that it is dropped first.
  std::optional<MuPdfContext> context_;
  std::optional<PdfDocument> document_;
  PageRunGuard guard_;
};

namespace {

// How often the calling thread reports the progress of the workers' threads.
constexpr std::chrono::milliseconds kReportInterval{20};

// The state of one pass, shared by the workers and the calling thread.
struct PassState {
  explicit PassState(int page_count) : done(page_count, 0), failures(page_count) {}

  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;     // pages [0, next) have been handed out
  int running = 0;  // workers still taking pages
  std::vector<char> done;
  std::vector<std::exception_ptr> failures;
};

}  // namespace

PdfPageWorkers::PdfPageWorkers(const MuPdfContext& base, const PdfDocument& opened, std::filesystem::path file,
                               int worker_count, int page_count, std::function<bool()> stop_requested,
                               std::chrono::milliseconds page_budget, PageWorkerAllowance* allowance)
    : base_(base), file_(std::move(file)), allowance_(allowance) {
  const int count = std::max(1, std::min(worker_count, page_count));
  for (int index = 0; index < count; ++index) {
    workers_.push_back(std::make_unique<Worker>(index, index == 0 ? &opened : nullptr, stop_at_, stop_requested, page_budget));
  }
}

PdfPageWorkers::~PdfPageWorkers() = default;

// While the first worker is the only one the allowance lets read, it reads on the calling thread:
// a thread started only to be waited for was often queued behind a busy core for a whole scheduler
// tick, while the calling thread's own core stood idle. Once a second worker may read, every
// worker reads on a thread of its own and the calling thread reports the pass's progress.
PdfPageWorkers::Outcome PdfPageWorkers::run(const Pass& pass) {
  Outcome outcome;
  const int page_count = pass.page_count;
  if (page_count <= 0) return outcome;
  PassState state(page_count);
  stop_at_.store(page_count);

  auto allowed = [&](const Worker& worker) { return !allowance_ || worker.index() < allowance_->count(); };
  auto read_page = [&](Worker& worker, int page) {
    worker.set_page(page);
    std::exception_ptr failure;
    try {
      pass.read(worker, page);
    } catch (...) {
      failure = std::current_exception();
    }
    worker.set_page(-1);
    {
      std::lock_guard lock(state.mutex);
      state.done[page] = 1;
      if (!failure) return;
      state.failures[page] = failure;
      if (page + 1 < stop_at_.load()) stop_at_.store(page + 1);
    }
    // Workers waiting for the allowance leave once no page is left.
    state.changed.notify_all();
  };
  auto work = [&](Worker& worker) {
    for (;;) {
      int page = 0;
      {
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&] { return state.next >= stop_at_.load() || allowed(worker); });
        if (state.next >= stop_at_.load()) break;
      }
      // Opened once allowed, so that a worker never given a core never opens its copy.
      if (!worker.ready(base_, file_)) break;
      bool last = false;
      {
        std::lock_guard lock(state.mutex);
        if (state.next >= stop_at_.load()) break;
        if (!allowed(worker)) continue;
        page = state.next++;
        last = state.next >= stop_at_.load();
      }
      if (last) state.changed.notify_all();
      read_page(worker, page);
    }
    {
      std::lock_guard lock(state.mutex);
      --state.running;
    }
    state.changed.notify_all();
  };

  // Declared after the state: on the way out the workers are told to stop, then joined, and only
  // then is the state they share released.
  std::vector<std::jthread> threads;
  struct StopOnExit {
    PassState& state;
    std::atomic<int>& stop_at;
    ~StopOnExit() {
      {
        std::lock_guard lock(state.mutex);
        stop_at.store(0);
      }
      state.changed.notify_all();
    }
  } stop_on_exit{state, stop_at_};
  // Wakes the workers waiting for the allowance to grow. The lock orders the wake after a
  // waiter's check, so none misses a change.
  std::optional<PageWorkerAllowance::Subscription> allowance_changes;
  if (allowance_) {
    allowance_changes.emplace(*allowance_, [&state] {
      { std::lock_guard lock(state.mutex); }
      state.changed.notify_all();
    });
  }
  // False when not even the first worker's thread started.
  auto start_threads = [&] {
    for (auto& worker : workers_) {
      {
        std::lock_guard lock(state.mutex);
        ++state.running;
      }
      try {
        threads.emplace_back(work, std::ref(*worker));
      } catch (const std::exception& error) {
        // The pages go to the threads that did start; fewer threads only make the pass slower.
        log::get("formats.mupdf")
            ->warn("A page worker's thread did not start (" + std::string(error.what()) + "); " +
                   std::to_string(threads.size()) + " read the pages");
        std::lock_guard lock(state.mutex);
        --state.running;
        break;
      }
    }
    return !threads.empty();
  };

  int reported = 0;  // pages whose start was reported
  int frontier = 0;  // pages whose end was reported
  auto readable_end = [&] {
    int end = frontier;
    while (end < page_count && state.done[end] && !state.failures[end]) ++end;
    return end;
  };
  // Reports what was handed out and read since the last report; called and left with the lock.
  auto report = [&](std::unique_lock<std::mutex>& lock) {
    const int handed_out = state.next;
    const int read_up_to = readable_end();
    lock.unlock();
    for (; reported < handed_out; ++reported) {
      if (pass.started) pass.started(reported);
    }
    for (; frontier < read_up_to; ++frontier) {
      if (pass.finished) pass.finished(frontier);
    }
    lock.lock();
  };

  std::unique_lock lock(state.mutex);
  bool threads_failed = false;
  while (state.next < stop_at_.load()) {
    if (!threads_failed && workers_.size() > 1 && allowed(*workers_[1])) {
      lock.unlock();
      threads_failed = !start_threads();
      lock.lock();
      if (!threads_failed) break;
      continue;
    }
    const int page = state.next++;
    report(lock);
    lock.unlock();
    read_page(*workers_.front(), page);
    lock.lock();
  }
  // The threads' progress is reported every kReportInterval, not as each page is taken and read:
  // a wake of this thread for each was a context switch or two a page, often across cores. The
  // end of the last worker ends the wait at once.
  for (;;) {
    const bool all_stopped = state.running == 0;
    report(lock);
    if (all_stopped) break;
    state.changed.wait_for(lock, kReportInterval, [&] { return state.running == 0; });
  }
  lock.unlock();
  for (int page = 0; page < page_count; ++page) {
    if (state.failures[page]) {
      outcome.failed_page = page;
      outcome.failure = state.failures[page];
      break;
    }
  }
  return outcome;
}

int default_page_worker_count() {
#if defined(__linux__)
  // The cores this process may run on (taskset, cgroups' cpusets), not all the machine has.
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return std::max(1, CPU_COUNT(&cores));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace vellumor::formats
