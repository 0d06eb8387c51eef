#include "run/extraction_worker.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/staged_file.h"
#include "formats/mupdf_context.h"
#include "formats/mupdf_page_workers.h"
#include "formats/page_worker_allowance.h"
#include "run/worker_messages.h"

namespace vellumor::worker {
namespace {

// Log records, sub-steps and results come from several threads (page workers log too).
class ChannelWriter {
 public:
  explicit ChannelWriter(int fd) : fd_(fd) {}
  void send(const FromWorker& message) {
    const Message encoded = encode(message);
    std::lock_guard lock(mutex_);
    if (!send_message(fd_, encoded)) {
      // The run is gone: nobody wants what this process is doing any more.
      std::_Exit(0);
    }
  }

 private:
  int fd_;
  std::mutex mutex_;
};

class ChannelLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit ChannelLogSink(ChannelWriter& writer) : writer_(writer) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& record) override {
    writer_.send(LogRecord{std::string(record.logger_name.data(), record.logger_name.size()),
                           static_cast<int>(record.level), std::string(record.payload.data(), record.payload.size())});
  }
  void flush_() override {}

 private:
  ChannelWriter& writer_;
};

// Jobs, stops and lent cores from the run. Between documents the main thread reads them itself,
// so a job reaches it at once: handed over by another thread, it waited for that thread to be
// scheduled, and on a busy machine that was often a whole scheduler tick with the core idle.
// While a document is open a watcher thread reads them instead, since a stop has to reach the
// document while the main thread is inside it. Both wait in poll(), never in a blocking read(),
// which wakes each time the run takes one of this worker's messages off the channel.
class Inbox {
 public:
  Inbox(int fd, formats::PageWorkerAllowance& allowance) : fd_(fd), allowance_(allowance) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { watch(); });
  }
  ~Inbox() {
    {
      std::lock_guard lock(mutex_);
      leaving_ = true;
    }
    watch_changed_.notify_all();
    // Ends the watcher's poll; nothing is read after this.
    ::shutdown(fd_, SHUT_RD);
    thread_.join();
  }
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  // The next job; nothing once the run has closed the channel.
  std::optional<Job> next() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!jobs_.empty()) {
          Job job = std::move(jobs_.front());
          jobs_.pop_front();
          return job;
        }
        if (closed_) return std::nullopt;
      }
      const bool waited = wait_for_input();
      std::lock_guard lock(mutex_);
      if (waited) {
        read_arrived();
      } else {
        close();
      }
    }
  }

  // Cleared, published, checked: a stop that lands in between still reaches the document.
  void begin(BaseExtractor* extractor) {
    extractor->reset_interrupt();
    current_.store(extractor);
    if (stopped_.load()) extractor->interrupt();
    {
      std::lock_guard lock(mutex_);
      watching_ = true;
    }
    watch_changed_.notify_one();
  }
  // The watcher may still be in its poll; it reads nothing more once it sees this.
  void end() {
    std::lock_guard lock(mutex_);
    watching_ = false;
    current_.store(nullptr);
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      watch_changed_.wait(lock, [this] { return watching_ || closed_ || leaving_; });
      if (closed_ || leaving_) return;
      lock.unlock();
      const bool waited = wait_for_input();
      lock.lock();
      if (!waited) {
        close();
      } else if (watching_ && !leaving_) {
        read_arrived();
      }
    }
  }

  // Without the lock: until the channel has something to read (or has closed); false when the
  // channel cannot be waited on at all.
  bool wait_for_input() const {
    pollfd channel{fd_, POLLIN, 0};
    return ::poll(&channel, 1, -1) >= 0 || errno == EINTR;
  }

  // With the lock held: acts on what has arrived, without waiting for more.
  void read_arrived() {
    std::vector<Message> messages;
    const auto status = reader_.read_available(fd_, messages);
    for (const auto& message : messages) {
      std::optional<ToWorker> decoded;
      try {
        decoded = decode_to_worker(message);
      } catch (const std::exception& error) {
        // The run and its workers are one program; a message it cannot read is a fault worth a line.
        log::get("worker")->error(std::string("Unreadable message from the run: ") + error.what());
        continue;
      }
      if (!decoded) continue;
      std::visit(
          [this](auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Job>) {
              jobs_.push_back(std::move(value));
            } else if constexpr (std::is_same_v<Kind, Stop>) {
              stop();
            } else {
              allowance_.set(value.count);
            }
          },
          *decoded);
    }
    if (status != MessageReader::Status::open) close();
  }

  // With the lock held.
  void close() {
    stop();
    closed_ = true;
    watch_changed_.notify_all();
  }

  // A stop is for good: the run ends after it and sends no further work worth doing.
  void stop() {
    stopped_.store(true);
    if (BaseExtractor* extractor = current_.load()) extractor->interrupt();
  }

  int fd_;
  formats::PageWorkerAllowance& allowance_;
  std::mutex mutex_;
  std::condition_variable watch_changed_;
  MessageReader reader_;
  std::deque<Job> jobs_;
  bool watching_ = false;
  bool closed_ = false;
  bool leaving_ = false;
  std::atomic<bool> stopped_{false};
  std::atomic<BaseExtractor*> current_{nullptr};
  std::thread thread_;
};

// How often a worker whose sub-steps no one shows still sends one. The run's no-progress clock
// needs a sign of life now and then, not one for every page and sheet; each message wakes the
// run, which on a busy machine takes the core of another worker for a moment.
constexpr std::chrono::seconds kProgressSignInterval{1};

BaseExtractor::SubstepCallback substep_sender(ChannelWriter& writer, const Job& job) {
  auto send = [&writer](const std::string& text) { writer.send(Substep{text}); };
  if (job.substeps && job.substep_interval_ms <= 0) return send;
  using Clock = std::chrono::steady_clock;
  // Shown: the first at once, then at most one an interval. Not shown: only the sign of life.
  const auto interval = job.substeps ? Clock::duration(std::chrono::milliseconds(job.substep_interval_ms))
                                     : Clock::duration(kProgressSignInterval);
  std::optional<Clock::time_point> last;
  if (!job.substeps) last = Clock::now();
  // Sub-steps come from the extractor's own thread, one at a time.
  return [send, interval, last](const std::string& text) mutable {
    const auto now = Clock::now();
    if (last && now - *last < interval) return;
    last = now;
    send(text);
  };
}

FromWorker outcome(BaseExtractor& extractor, const Job& job) {
  try {
    return Finished{extractor.extract(job.document, job.output_dir, job.stem)};
  } catch (const ExtractionInterrupted&) {
    return Interrupted{};
  } catch (const std::exception& error) {
    return Unexpected{error.what()};
  } catch (...) {
    return Unexpected{"unknown error"};
  }
}

}  // namespace

int serve(int channel, const ExtractorFactory& make, ExtractorOptions options) {
#ifdef __linux__
  // A worker outliving its run would only burn CPU on a document nobody waits for.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  ChannelWriter writer(channel);
  log::configure(std::make_shared<ChannelLogSink>(writer), log::current_level());
  // One core, the document's own, until the run lends more.
  formats::PageWorkerAllowance allowance(1);
  options.page_worker_allowance = &allowance;
  const std::vector<std::unique_ptr<BaseExtractor>> extractors = make(options);
  {
    Inbox inbox(channel, allowance);
    while (auto job = inbox.next()) {
      if (job->extractor >= extractors.size()) {
        writer.send(Unexpected{"no such extractor"});
        continue;
      }
      BaseExtractor& extractor = *extractors[job->extractor];
      extractor.set_substep_callback(substep_sender(writer, *job));
      inbox.begin(&extractor);
      writer.send(Started{});
      FromWorker message = outcome(extractor, *job);
      inbox.end();
      writer.send(message);
    }
    // The inbox's thread ends with the channel; nothing is left to wait for.
  }
  // The sink refers to this call's writer.
  log::configure(std::make_shared<spdlog::sinks::null_sink_mt>(), log::current_level());
  return 0;
}

std::optional<WorkerArguments> parse_worker_arguments(const std::vector<std::string>& arguments) {
  WorkerArguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    try {
      if (argument == "--slide-images") {
        parsed.options.extract_slide_images = true;
      } else if (argument == "--all-formats") {
        parsed.options.formats = config::FormatChoice::all;
      } else if (argument == "--ocr" && has_value) {
        parsed.options.ocr = true;
        parsed.options.ocr_languages = arguments[++i];
      } else if (argument == "--markdown") {
        parsed.options.markdown = true;
      } else if (argument == "--pdf-memory-ceiling" && has_value) {
        parsed.options.pdf_memory_ceiling = std::stoull(arguments[++i]);
      } else if (argument == "--log-level" && has_value) {
        parsed.log_level = std::stoi(arguments[++i]);
      } else if (argument == "--staging-token" && has_value) {
        if (!use_staging_token(arguments[++i])) return std::nullopt;
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return parsed;
}

std::optional<int> run_worker_if_asked(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != kWorkerFlag) return std::nullopt;
  const auto parsed = parse_worker_arguments(std::vector<std::string>(argv + 2, argv + argc));
  if (!parsed) return 2;
#if defined(__GLIBC__)
  // A worker reads document after document, and each allocates and frees buffers of much the
  // same sizes (pixmaps, inflated parts, page text). By default glibc maps every large block afresh
  // and hands freed memory back at once, so each document faults the same pages in again; on a
  // virtual machine that was a fifth of the run's CPU time. Blocks up to 32 MB now come from the
  // heap, which keeps up to 64 MB of free memory for the next document.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  // An arena for each core besides the main thread's: a PDF's page workers allocate for every
  // character of text, and sharing one arena they queued on its lock for each allocation (a
  // text-only PDF took three times as long on two cores as on one). Arenas outlive the threads
  // that used them and keep their freed memory as the main heap does, so the next document's
  // threads find it again.
  mallopt(M_ARENA_MAX, formats::default_page_worker_count() + 1);
#endif
  log::configure(std::make_shared<spdlog::sinks::null_sink_mt>(),
                 static_cast<spdlog::level::level_enum>(parsed->log_level));
  return serve(kChannelFd, make_extractors, parsed->options);
}

std::vector<std::string> self_worker_command(const ExtractorOptions& options) {
  std::vector<std::string> command{"/proc/self/exe", kWorkerFlag};
  if (options.extract_slide_images) command.push_back("--slide-images");
  if (options.formats == config::FormatChoice::all) command.push_back("--all-formats");
  if (options.ocr) {
    command.push_back("--ocr");
    command.push_back(options.ocr_languages);
  }
  if (options.markdown) command.push_back("--markdown");
  if (options.pdf_memory_ceiling > 0) {
    command.push_back("--pdf-memory-ceiling");
    command.push_back(std::to_string(options.pdf_memory_ceiling));
  }
  return command;
}

}  // namespace vellumor::worker

namespace vellumor::worker {

WorkerSettings self_worker_settings(ExtractorOptions options, int jobs) {
  WorkerSettings settings;
  settings.jobs = jobs > 0 ? jobs : formats::default_page_worker_count();
  settings.cores = formats::default_page_worker_count();
  const std::size_t ceiling =
      options.pdf_memory_ceiling > 0 ? options.pdf_memory_ceiling : formats::MuPdfContext::kDefaultMemoryCeiling;
  options.pdf_memory_ceiling = ceiling / static_cast<std::size_t>(settings.jobs);
  settings.command = self_worker_command(options);
  // Transparent huge pages for the workers' heaps, where the system leaves them to each program
  // (the "madvise" setting): a worker touches tens of megabytes afresh, and on a virtual machine
  // each 4 KB page fault cost about 14 microseconds. Over the corpus this took the page
  // faults of a 2-core run from about 18,000 to about 4,000.
  settings.environment = {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"};
  // A PDF's pages are read by OCR on a thread each; Tesseract's own OpenMP threads on top of
  // them would only fight for the same cores. Set here because libgomp reads it once, as the
  // worker starts.
  if (options.ocr) settings.environment.emplace_back("OMP_THREAD_LIMIT=1");
  // The window draws at most every 200 ms and a terminal line is read no faster: sub-steps for
  // every page cost the window's run a fifth of its time on two cores (a message to the run and a
  // page call each).
  settings.shown_substep_interval = std::chrono::milliseconds(100);
  return settings;
}

}  // namespace vellumor::worker
