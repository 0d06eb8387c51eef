// The run over worker processes: documents handed out in scan order to whichever worker is free,
// their endings released in scan order, so that what the caller sees is what a serial run gives.

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <variant>

#include "core/log.h"
#include "core/staged_file.h"
#include "run/extraction_manager.h"
#include "run/worker_messages.h"
#include "run/worker_process.h"

namespace vellumor {
namespace {

using Clock = std::chrono::steady_clock;

log::Logger run_log() { return log::get("utils.file_scanner"); }

// One job slot: a worker process and the document it holds, if any.
struct Slot {
  std::unique_ptr<worker::WorkerProcess> worker;
  std::optional<std::int64_t> position;  // the document in flight
  std::filesystem::path document;
  std::filesystem::path output_dir;
  std::string stem;
  // Set once the worker has begun the document: a worker's own start (slow under a sanitizer,
  // or on a loaded machine) is no reader making no progress.
  bool started = false;
  Clock::time_point last_progress;
  // The cores its worker was last told it may use; a new worker starts with its document's one.
  int cores = 1;

  bool busy() const { return position.has_value(); }
  bool watched() const { return busy() && started; }
};

// Removes the temporary files a killed worker left for this document: in its folder and in the
// folders named after its output name (images, a workbook's sheets).
void remove_leftovers(const Slot& slot, pid_t writer) {
  remove_staged_files(slot.output_dir, writer);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(slot.output_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    if (entry->path().filename().string().starts_with(slot.stem) && entry->is_directory(ignored) &&
        !entry->is_symlink(ignored)) {
      remove_staged_files(entry->path(), writer);
    }
  }
}

ExtractionResult failed_result(const std::filesystem::path& document, const std::string& reason) {
  ExtractionResult result(document);
  result.add_error("Failed to extract " + document.filename().string() + ": " + reason);
  result.failed_outside_document = true;
  return result;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return seconds >= 1 ? std::to_string(seconds) + " s" : std::to_string(limit.count()) + " ms";
}

}  // namespace

// One run's worth of workers, slots and held-back endings.
class WorkerRun {
 public:
  using Ending = ExtractionManager::Ending;

  WorkerRun(ExtractionManager& manager, const WorkerSettings& settings, const std::filesystem::path& output_base,
            const RunCallbacks& callbacks, ExtractionSummary& summary)
      : manager_(manager),
        settings_(settings),
        output_base_(output_base),
        callbacks_(callbacks),
        summary_(summary),
        total_(static_cast<std::int64_t>(manager.scanner.supported_files.size())),
        command_(settings.command),
        slots_(static_cast<std::size_t>(std::max(1, settings.jobs))) {
    command_.push_back("--log-level");
    command_.push_back(std::to_string(static_cast<int>(log::current_level())));
    // The workers' staged files carry this run's token, so the clean-up after a killed worker
    // takes its files only, not those of another machine's process with the same pid.
    command_.push_back("--staging-token");
    command_.push_back(staging_token());
  }

  void run() {
    start_needed_workers();
    for (;;) {
      release_in_order(false);
      if (!stopping_ && manager_.cancelled.load()) begin_stop();
      if (!stopping_) {
        for (auto& slot : slots_) {
          while (!slot.busy() && next_out_ <= total_ && !manager_.cancelled.load()) hand_out(slot);
        }
        release_in_order(false);
        lend_spare_cores();
      }
      const bool any_busy = std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy(); });
      if (!any_busy) {
        if (stopping_ || next_out_ > total_) break;
        continue;
      }
      wait_and_read();
      enforce_deadlines();
    }
    // A stop leaves gaps (documents interrupted or never started); what did end is still counted.
    release_in_order(true);
  }

 private:
  // Every worker the run will need starts now, so that they load while the first documents are
  // handed out (finding a document's extractor can itself take milliseconds: the .xls reader's
  // library is loaded on first use). One that fails to start is tried again, and reported, when
  // its slot is given a document.
  void start_needed_workers() {
    const auto needed = std::min<std::int64_t>(static_cast<std::int64_t>(slots_.size()),
                                               std::max<std::int64_t>(0, total_ - manager_.documents_kept));
    for (std::int64_t i = 0; i < needed; ++i) {
      try {
        start_worker(slots_[static_cast<std::size_t>(i)]);
      } catch (const std::exception& error) {
        run_log()->warn(std::string("An extraction worker did not start; it is tried again for its first document: ") +
                        error.what());
      }
    }
  }

  // Throws std::runtime_error when the program cannot be started.
  void start_worker(Slot& slot) {
    slot.worker = std::make_unique<worker::WorkerProcess>(command_, settings_.environment);
    slot.cores = 1;
  }

  void send(Slot& slot, const worker::ToWorker& message) { slot.worker->send(worker::encode(message)); }

  // Gives the slot the next document; false when that document ended without a worker.
  bool hand_out(Slot& slot) {
    const std::int64_t position = next_out_++;
    const std::filesystem::path& document = manager_.scanner.supported_files[static_cast<std::size_t>(position - 1)];
    if (callbacks_.started) callbacks_.started(position, total_, document);
    auto prepared = manager_.prepare(position, output_base_);
    if (auto* ending = std::get_if<Ending>(&prepared)) {
      ended_.emplace(position, std::move(*ending));
      return false;
    }
    const auto& job = std::get<ExtractionManager::Prepared>(prepared);
    slot.document = job.document;
    slot.output_dir = job.output_dir;
    slot.stem = job.stem;
    const auto message = worker::encode(worker::ToWorker(
        worker::Job{job.document, job.output_dir, job.stem, job.extractor_index, static_cast<bool>(callbacks_.substep),
                    settings_.shown_substep_interval.count()}));
    try {
      if (!slot.worker) start_worker(slot);
      // A worker that died while idle is replaced rather than blamed for this document.
      if (!slot.worker->send(message)) {
        retire(slot, true);
        start_worker(slot);
        slot.worker->send(message);
      }
    } catch (const std::exception& error) {
      run_log()->error("Unexpected error extracting " + job.document.string() + ": " + error.what());
      ended_.emplace(position, ExtractionManager::Failed{});
      return false;
    }
    slot.position = position;
    slot.started = false;
    slot.last_progress = Clock::now();
    return true;
  }

  // Endings reach the summary and the caller in scan order; skip_gaps lets the last ones through
  // once a stop has left documents that never end.
  void release_in_order(bool skip_gaps) {
    while (!ended_.empty() && (ended_.begin()->first == next_release_ || skip_gaps)) {
      auto node = ended_.extract(ended_.begin());
      next_release_ = node.key() + 1;
      manager_.settle(node.key(), std::move(node.mapped()), summary_, callbacks_);
    }
  }

  void end_document(Slot& slot, Ending ending) {
    ended_.emplace(*slot.position, std::move(ending));
    slot.position.reset();
  }

  // A worker that is gone or must go: what it leaves behind is removed with it.
  std::string retire(Slot& slot, bool kill) {
    const pid_t pid = slot.worker->pid();
    std::string how = kill ? slot.worker->kill() : slot.worker->wait();
    if (slot.busy()) remove_leftovers(slot, pid);
    slot.worker.reset();
    return how;
  }

  void handle(Slot& slot, worker::FromWorker message) {
    if (auto* record = std::get_if<worker::LogRecord>(&message)) {
      log::get(record->logger)->log(static_cast<spdlog::level::level_enum>(record->level), record->text);
      return;
    }
    if (!slot.busy()) return;
    std::visit(
        [&](auto& value) {
          using Kind = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Kind, worker::Started>) {
            slot.started = true;
            slot.last_progress = Clock::now();
          } else if constexpr (std::is_same_v<Kind, worker::Substep>) {
            slot.last_progress = Clock::now();
            if (callbacks_.substep) callbacks_.substep(*slot.position, value.text);
          } else if constexpr (std::is_same_v<Kind, worker::Finished>) {
            end_document(slot, ExtractionManager::Ended{std::move(value.result)});
          } else if constexpr (std::is_same_v<Kind, worker::Interrupted>) {
            run_log()->info("Extraction interrupted for " + slot.document.string());
            end_document(slot, ExtractionManager::Stopped{});
          } else if constexpr (std::is_same_v<Kind, worker::Unexpected>) {
            run_log()->error("Unexpected error extracting " + slot.document.string() + ": " + value.reason);
            end_document(slot, ExtractionManager::Failed{});
          }
        },
        message);
  }

  // Reads what a worker sent; a worker whose channel closed or broke has crashed (or been
  // killed from outside) and fails the document it held.
  void read_from(Slot& slot) {
    std::vector<worker::Message> messages;
    auto status = worker::MessageReader::Status::broken;
    try {
      status = slot.worker->receive(messages);
    } catch (const std::exception& error) {
      run_log()->error(std::string("Cannot read from an extraction worker: ") + error.what());
    }
    for (const auto& message : messages) {
      try {
        if (auto decoded = worker::decode_from_worker(message)) handle(slot, std::move(*decoded));
      } catch (const std::exception& error) {
        run_log()->error("Unreadable message from an extraction worker: " + std::string(error.what()));
        status = worker::MessageReader::Status::broken;
      }
    }
    if (status == worker::MessageReader::Status::open) return;
    const bool was_busy = slot.busy();
    const std::string how = retire(slot, status == worker::MessageReader::Status::broken);
    if (was_busy) {
      run_log()->error("The reader crashed on " + slot.document.string() + " (" + how + ")");
      end_document(slot, ExtractionManager::Ended{failed_result(slot.document, "the reader crashed on this file")});
    }
  }

  // The cores no document holds, shared out among the documents in flight (the earlier ones take
  // what does not divide evenly); a worker hears only of a change.
  void lend_spare_cores() {
    if (settings_.cores <= 0) return;
    std::vector<Slot*> busy;
    for (auto& slot : slots_) {
      if (slot.busy() && slot.worker) busy.push_back(&slot);
    }
    if (busy.empty()) return;
    std::sort(busy.begin(), busy.end(), [](const Slot* a, const Slot* b) { return *a->position < *b->position; });
    const int count = static_cast<int>(busy.size());
    const int spare = std::max(0, settings_.cores - count);
    for (int i = 0; i < count; ++i) {
      const int cores = 1 + spare / count + (i < spare % count ? 1 : 0);
      if (busy[i]->cores == cores) continue;
      busy[i]->cores = cores;
      send(*busy[i], worker::Cores{cores});
    }
  }

  void begin_stop() {
    stopping_ = true;
    stop_deadline_ = Clock::now() + settings_.stop_grace;
    if (next_out_ <= total_) run_log()->info("Extraction cancelled by user");
    for (auto& slot : slots_) {
      if (slot.busy()) send(slot, worker::Stop{});
    }
  }

  // Waits for a message, a stop, or the nearest deadline, and reads what came.
  void wait_and_read() {
    const auto now = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    std::vector<pollfd> watched{{manager_.wake_fd_.get(), POLLIN, 0}};
    std::vector<Slot*> watched_slots{nullptr};
    for (auto& slot : slots_) {
      if (!slot.worker) continue;
      watched.push_back({slot.worker->channel(), POLLIN, 0});
      watched_slots.push_back(&slot);
      if (slot.watched()) deadline = std::min(deadline, slot.last_progress + settings_.no_progress_limit);
    }
    if (stopping_) deadline = std::min(deadline, stop_deadline_);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(deadline - now, Clock::duration::zero()));
    const int timeout = deadline == Clock::time_point::max()
                            ? -1
                            : static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 1 << 30));
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");

    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      std::uint64_t ignored = 0;
      [[maybe_unused]] const auto drained = ::read(manager_.wake_fd_.get(), &ignored, sizeof ignored);
    }
    for (std::size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents != 0 && watched_slots[i]->worker) read_from(*watched_slots[i]);
    }
  }

  void enforce_deadlines() {
    const auto now = Clock::now();
    for (auto& slot : slots_) {
      if (!slot.busy()) continue;
      if (stopping_ && now >= stop_deadline_) {
        // The stop did not reach it in time (a loop inside a library): the process goes.
        retire(slot, true);
        run_log()->info("Extraction interrupted for " + slot.document.string());
        end_document(slot, ExtractionManager::Stopped{});
      } else if (slot.watched() && now - slot.last_progress >= settings_.no_progress_limit) {
        const std::string limit = seconds_text(settings_.no_progress_limit);
        const std::string reason = "the reader made no progress for " + limit + " and was stopped";
        retire(slot, true);
        run_log()->error("Extraction of " + slot.document.string() + " stopped: no progress for " + limit);
        end_document(slot, ExtractionManager::Ended{failed_result(slot.document, reason)});
      }
    }
  }

  ExtractionManager& manager_;
  const WorkerSettings& settings_;
  const std::filesystem::path& output_base_;
  const RunCallbacks& callbacks_;
  ExtractionSummary& summary_;
  const std::int64_t total_;
  std::vector<std::string> command_;
  std::vector<Slot> slots_;
  // Endings held back until every document before them has ended.
  std::map<std::int64_t, Ending> ended_;
  std::int64_t next_out_ = 1;
  std::int64_t next_release_ = 1;
  bool stopping_ = false;
  Clock::time_point stop_deadline_{};
};

void ExtractionManager::extract_in_workers(const std::filesystem::path& output_base, const RunCallbacks& callbacks,
                                           ExtractionSummary& summary) {
  WorkerRun(*this, *workers_, output_base, callbacks, summary).run();
}

}  // namespace vellumor
