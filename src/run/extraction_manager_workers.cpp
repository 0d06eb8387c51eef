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

// How a document ended, kept until every document before it has ended too.
struct Finished {
  ExtractionResult result;
};
struct Unexpected {};   // counted as failed, no result; already logged
struct Interrupted {};  // the stop reached it: not counted
struct Declined {};     // no extractor; already counted and logged
using Ending = std::variant<Finished, Unexpected, Interrupted, Declined>;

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
  return result;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return seconds >= 1 ? std::to_string(seconds) + " s" : std::to_string(limit.count()) + " ms";
}

}  // namespace

void ExtractionManager::extract_in_workers(const std::filesystem::path& output_base, const Callbacks& callbacks,
                                           ExtractionSummary& summary) {
  auto logger = run_log();
  const WorkerSettings& settings = *workers_;
  const auto& files = scanner.supported_files;
  const auto total = static_cast<std::int64_t>(files.size());

  std::vector<std::string> command = settings.command;
  command.push_back("--log-level");
  command.push_back(std::to_string(static_cast<int>(log::current_level())));

  std::vector<Slot> slots(static_cast<std::size_t>(std::max(1, settings.jobs)));
  std::map<std::int64_t, Ending> ended;
  std::int64_t next_out = 1;
  std::int64_t next_release = 1;

  auto release_in_order = [&](bool skip_gaps) {
    while (!ended.empty() && (ended.begin()->first == next_release || skip_gaps)) {
      auto node = ended.extract(ended.begin());
      const std::int64_t position = node.key();
      next_release = position + 1;
      std::visit(
          [&](auto& ending) {
            using Kind = std::decay_t<decltype(ending)>;
            if constexpr (std::is_same_v<Kind, Finished>) {
              count(std::move(ending.result), summary);
              if (callbacks.progress) callbacks.progress(position, total);
            } else if constexpr (std::is_same_v<Kind, Unexpected>) {
              ++summary.failed;
              if (callbacks.progress) callbacks.progress(position, total);
            }
          },
          node.mapped());
    }
  };

  auto end_document = [&](Slot& slot, Ending ending) {
    ended.emplace(*slot.position, std::move(ending));
    slot.position.reset();
  };

  // A worker that is gone or must go: what it leaves behind is removed with it.
  auto retire = [&](Slot& slot, bool kill) {
    const pid_t pid = slot.worker->pid();
    std::string how = kill ? slot.worker->kill() : slot.worker->wait();
    if (slot.busy()) remove_leftovers(slot, pid);
    slot.worker.reset();
    return how;
  };

  auto handle = [&](Slot& slot, const worker::Message& message) {
    const std::string kind = worker::kind_of(message);
    if (kind == "log") {
      // A level out of range would index past spdlog's tables: a worker's bytes are not trusted.
      const int level = std::clamp(message.value("level", 2), static_cast<int>(spdlog::level::trace),
                                   static_cast<int>(spdlog::level::critical));
      log::get(message.value("logger", std::string("worker")))
          ->log(static_cast<spdlog::level::level_enum>(level), message.value("text", std::string()));
    } else if (!slot.busy()) {
      return;
    } else if (kind == "started") {
      slot.started = true;
      slot.last_progress = Clock::now();
    } else if (kind == "substep") {
      slot.last_progress = Clock::now();
      if (callbacks.substep) callbacks.substep(message.value("text", std::string()));
    } else if (kind == "result") {
      end_document(slot, Finished{worker::result_from(message)});
    } else if (kind == "interrupted") {
      logger->info("Extraction interrupted for " + slot.document.string());
      end_document(slot, Interrupted{});
    } else if (kind == "unexpected") {
      logger->error("Unexpected error extracting " + slot.document.string() + ": " + message.value("text", std::string()));
      end_document(slot, Unexpected{});
    }
  };

  // Reads what a worker sent; a worker whose channel closed or broke has crashed (or been
  // killed from outside) and fails the document it held.
  auto read_from = [&](Slot& slot) {
    std::vector<worker::Message> messages;
    auto status = worker::MessageReader::Status::broken;
    try {
      status = slot.worker->receive(messages);
    } catch (const std::exception&) {
    }
    for (const auto& message : messages) {
      try {
        handle(slot, message);
      } catch (const std::exception& error) {
        logger->error("Unreadable message from an extraction worker: " + std::string(error.what()));
        status = worker::MessageReader::Status::broken;
      }
    }
    if (status == worker::MessageReader::Status::open) return;
    const bool was_busy = slot.busy();
    const std::string how = retire(slot, status == worker::MessageReader::Status::broken);
    if (was_busy) {
      logger->error("The reader crashed on " + slot.document.string() + " (" + how + ")");
      end_document(slot, Finished{failed_result(slot.document, "the reader crashed on this file")});
    }
  };

  // Throws std::runtime_error when the program cannot be started.
  auto start_worker = [&](Slot& slot) {
    slot.worker = std::make_unique<worker::WorkerProcess>(command, settings.environment);
    slot.cores = 1;
  };

  auto hand_out = [&](Slot& slot) -> bool {
    const std::int64_t position = next_out++;
    const std::filesystem::path filepath = files[static_cast<std::size_t>(position - 1)];
    if (callbacks.file) callbacks.file(filepath, position, total);
    BaseExtractor* extractor = _find_extractor(filepath);
    if (!extractor) {
      logger->warn("No extractor found for " + filepath.string());
      ++summary.failed;
      ended.emplace(position, Declined{});
      return false;
    }
    const auto index = static_cast<std::size_t>(
        std::find_if(extractors.begin(), extractors.end(), [&](const auto& e) { return e.get() == extractor; }) -
        extractors.begin());
    slot.document = filepath;
    slot.output_dir = scanner.create_mirrored_output_path(filepath, output_base);
    slot.stem = claim_stem(filepath, slot.output_dir);
    if (auto refused = refuse_linked_folder(filepath, output_base, slot.output_dir)) {
      ended.emplace(position, Finished{std::move(*refused)});
      return false;
    }
    const worker::Message job =
        worker::job_message({filepath, slot.output_dir, slot.stem, index, static_cast<bool>(callbacks.substep)});
    try {
      if (!slot.worker) start_worker(slot);
      // A worker that died while idle is replaced rather than blamed for this document.
      if (!slot.worker->send(job)) {
        retire(slot, true);
        start_worker(slot);
        slot.worker->send(job);
      }
    } catch (const std::exception& error) {
      logger->error("Unexpected error extracting " + filepath.string() + ": " + error.what());
      ++summary.failed;
      ended.emplace(position, Declined{});
      return false;
    }
    slot.position = position;
    slot.started = false;
    slot.last_progress = Clock::now();
    return true;
  };

  // The cores no document holds, shared out among the documents in flight (the earlier ones take
  // what does not divide evenly); a worker hears only of a change.
  auto lend_spare_cores = [&] {
    if (settings.cores <= 0) return;
    std::vector<Slot*> busy;
    for (auto& slot : slots) {
      if (slot.busy() && slot.worker) busy.push_back(&slot);
    }
    if (busy.empty()) return;
    std::sort(busy.begin(), busy.end(), [](const Slot* a, const Slot* b) { return *a->position < *b->position; });
    const int count = static_cast<int>(busy.size());
    const int spare = std::max(0, settings.cores - count);
    for (int i = 0; i < count; ++i) {
      const int cores = 1 + spare / count + (i < spare % count ? 1 : 0);
      if (busy[i]->cores == cores) continue;
      busy[i]->cores = cores;
      busy[i]->worker->send(worker::cores_message(cores));
    }
  };

  // Every worker the run will need starts now, so that they load while the first documents are
  // handed out (finding a document's extractor can itself take milliseconds: the .xls reader's
  // library is loaded on first use). One that fails to start is tried again, and reported, when
  // its slot is given a document.
  const auto needed = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(slots.size()), total));
  for (std::size_t i = 0; i < needed; ++i) {
    try {
      start_worker(slots[i]);
    } catch (const std::exception&) {
    }
  }

  bool stopping = false;
  Clock::time_point stop_deadline{};
  for (;;) {
    release_in_order(false);
    if (!stopping && cancelled.load()) {
      stopping = true;
      stop_deadline = Clock::now() + settings.stop_grace;
      if (next_out <= total) logger->info("Extraction cancelled by user");
      for (auto& slot : slots) {
        if (slot.busy()) slot.worker->send(worker::Message{{"kind", "stop"}});
      }
    }
    if (!stopping) {
      for (auto& slot : slots) {
        while (!slot.busy() && next_out <= total && !cancelled.load()) hand_out(slot);
      }
      release_in_order(false);
    }
    if (!stopping) lend_spare_cores();
    const bool any_busy = std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.busy(); });
    if (!any_busy) {
      if (stopping || next_out > total) break;
      continue;
    }

    // Wait for a message, a stop, or the nearest deadline.
    const auto now = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    std::vector<pollfd> watched{{wake_fd_.get(), POLLIN, 0}};
    std::vector<Slot*> watched_slots{nullptr};
    for (auto& slot : slots) {
      if (!slot.worker) continue;
      watched.push_back({slot.worker->channel(), POLLIN, 0});
      watched_slots.push_back(&slot);
      if (slot.watched()) deadline = std::min(deadline, slot.last_progress + settings.no_progress_limit);
    }
    if (stopping) deadline = std::min(deadline, stop_deadline);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(deadline - now, Clock::duration::zero()));
    const int timeout = deadline == Clock::time_point::max()
                            ? -1
                            : static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 1 << 30));
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");

    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      std::uint64_t ignored = 0;
      [[maybe_unused]] const auto drained = ::read(wake_fd_.get(), &ignored, sizeof ignored);
    }
    for (std::size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents != 0 && watched_slots[i]->worker) read_from(*watched_slots[i]);
    }

    const auto after = Clock::now();
    for (auto& slot : slots) {
      if (!slot.busy()) continue;
      if (stopping && after >= stop_deadline) {
        // The stop did not reach it in time (a loop inside a library): the process goes.
        retire(slot, true);
        logger->info("Extraction interrupted for " + slot.document.string());
        end_document(slot, Interrupted{});
      } else if (slot.watched() && after - slot.last_progress >= settings.no_progress_limit) {
        const std::string limit = seconds_text(settings.no_progress_limit);
        const std::string reason = "the reader made no progress for " + limit + " and was stopped";
        retire(slot, true);
        logger->error("Extraction of " + slot.document.string() + " stopped: no progress for " + limit);
        end_document(slot, Finished{failed_result(slot.document, reason)});
      }
    }
  }
  // A stop leaves gaps (documents interrupted or never started); what did end is still counted.
  release_in_order(true);
}

}  // namespace vellumor
