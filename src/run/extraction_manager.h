#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.h"
#include "extractors/base.h"
#include "extractors/output_names.h"
#include "platform/case_folding.h"
#include "platform/unique_fd.h"
#include "run/file_scanner.h"

namespace vellumor {

struct ExtractionSummary {
  std::int64_t total_processed = 0;
  std::int64_t successful = 0;
  std::int64_t failed = 0;
  std::int64_t warnings = 0;
  std::int64_t total_files_extracted = 0;
  bool cancelled = false;
  bool skipped = false;
  std::int64_t processed_count = 0;
};

void to_json(nlohmann::ordered_json& json, const ExtractionSummary& summary);

// Where and how a run extracts documents in worker processes (see run/extraction_worker.h).
struct WorkerSettings {
  // The worker program and its arguments; the run adds the log level.
  std::vector<std::string> command;
  // NAME=VALUE entries added to the workers' environment; a name the run's own environment sets
  // keeps the run's value.
  std::vector<std::string> environment;
  // Documents extracted at once, one worker process each.
  int jobs = 1;
  // A document that reports no progress for this long is stopped and fails.
  std::chrono::milliseconds no_progress_limit{std::chrono::seconds(config::DOCUMENT_NO_PROGRESS_SECONDS)};
  // When someone shows the sub-steps: at most one a document in this time (0: every one).
  std::chrono::milliseconds shown_substep_interval{0};
  // How long a stopped worker may take to notice the stop before it is killed.
  std::chrono::milliseconds stop_grace{300};
  // The cores the run may keep busy. Each document in flight holds one; those no document holds
  // are lent to the documents in flight for their pages (a "cores" message). 0: none are lent.
  int cores = 0;
};

// What a run tells its caller, on the run's own thread. Each may be empty.
struct RunCallbacks {
  // The document at position (counted from 1, in scan order) is handed out.
  std::function<void(std::int64_t position, std::int64_t total, const std::filesystem::path& document)> started;
  // A sub-step of the document at position. Empty when nobody shows sub-steps: workers then
  // spare the run a message for every page.
  std::function<void(std::int64_t position, const std::string& message)> substep;
  // The document at position has ended, and so has every one before it (a stopped document or
  // one no extractor takes is never announced, but a later one's end covers it).
  std::function<void(std::int64_t position, std::int64_t total)> ended;
};

// Drives one run over the scanner's documents. One manager serves one run: its results and
// flags are never reset.
//
// By default the documents are extracted one after another on the calling thread. With
// use_workers they go to worker processes, several at once; the run still looks serial from
// outside: output names are claimed in scan order, results, the ended callback and the report
// follow scan order, and a crash or a hang inside a reader costs only its document.
class ExtractionManager {
 public:
  ExtractionManager(FileScanner& scanner, std::vector<std::unique_ptr<BaseExtractor>> extractors);

  // The extractors above still decide which documents are accepted; the workers must build the
  // same list.
  void use_workers(WorkerSettings settings) { workers_ = std::move(settings); }

  // Throws when output_base cannot be created; everything an extractor throws is counted.
  ExtractionSummary extract_all(const std::filesystem::path& output_base, const RunCallbacks& callbacks = {});

  BaseExtractor* _find_extractor(const std::filesystem::path& filepath) const;

  // Asked for each document in scan order (position counted from 1), once its output name is
  // claimed: a result that stands for it without reading it again (a run over some of a folder's
  // documents keeps the others' earlier results). Empty, or nothing returned: the document is read.
  std::function<std::optional<ExtractionResult>(std::int64_t position, const std::filesystem::path& document)>
      earlier_result;
  // How many documents earlier_result will stand for: the workers started at once are only
  // those the others need.
  std::int64_t documents_kept = 0;
  // How many it stood for: fewer than documents_kept when the run was stopped before the others.
  std::int64_t earlier_results_used = 0;

  // Claims, in scan order, the output names of every document of the whole folder's scan (of
  // which this manager's scanner may hold a share: a shard), so that names never depend on which
  // documents a run reads. Call before extract_all.
  void claim_names_first(const FileScanner& whole, const std::filesystem::path& output_base);
  // Asked once, before the first name is claimed, whether the output folder's file system
  // ignores case; its names are then claimed as that file system tells names apart.
  std::function<bool(const std::filesystem::path& output_base)> output_folds_case = platform::folds_case;
  // A document's output name claimed by claim_names_first; nullptr for any other.
  const std::string* claimed_name(const std::string& document) const;

  // Both are safe from any thread while the run goes on. A cancel wins over a skip, whichever
  // comes first.
  void cancel();
  void skip();

  FileScanner& scanner;
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  std::vector<ExtractionResult> results;
  std::atomic<BaseExtractor*> current_extractor{nullptr};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> skipped{false};

 private:
  friend class WorkerRun;

  // A document made ready for its extractor: the extractor found, the output folder and the
  // output name claimed. Written once for both ways of running.
  struct Prepared {
    std::filesystem::path document;
    BaseExtractor* extractor = nullptr;
    std::size_t extractor_index = 0;  // its place in extractors: a worker builds the same list
    std::filesystem::path output_dir;
    std::string stem;
  };
  // How a document ended, applied to the summary in scan order.
  struct Ended {
    ExtractionResult result;
  };
  struct Failed {};    // the extractor threw something unexpected; already logged
  struct Declined {};  // no extractor takes it; already logged
  struct Stopped {};   // the stop reached it: not counted
  using Ending = std::variant<Ended, Failed, Declined, Stopped>;

  // The document at position made ready, or the ending it has without an extractor's work.
  std::variant<Prepared, Ending> prepare(std::int64_t position, const std::filesystem::path& output_base);
  void settle(std::int64_t position, Ending ending, ExtractionSummary& summary, const RunCallbacks& callbacks);

  void extract_here(const std::filesystem::path& output_base, const RunCallbacks& callbacks,
                    ExtractionSummary& summary);
  void extract_in_workers(const std::filesystem::path& output_base, const RunCallbacks& callbacks,
                          ExtractionSummary& summary);
  // A failed result when a folder between output_base and the document's output folder is a
  // symbolic link: nothing is written through it.
  static std::optional<ExtractionResult> refuse_linked_folder(const std::filesystem::path& filepath,
                                                              const std::filesystem::path& output_base,
                                                              const std::filesystem::path& output_dir);
  void wake();
  // Before the first claim: the file system asked about case, and every folder that mirrors an
  // input folder holding a document of the whole scan reserved, so that a document's names yield
  // to it wherever the folder comes in scan order (after its folder's files, always).
  void open_names(const FileScanner& whole, const std::filesystem::path& output_base);
  std::string claim_name(const std::filesystem::path& document, std::size_t extractor_index,
                         const std::filesystem::path& output_dir);
  std::size_t index_of(const BaseExtractor* extractor) const;

  // The one owner of the documents' output names; a workbook names its own sheets in its folder.
  OutputNames output_names_;
  bool names_open_ = false;
  // Each extractor's output_suffixes, by its place in extractors.
  std::vector<std::vector<std::string>> output_suffixes_;
  std::map<std::string, std::string> names_claimed_first_;
  std::optional<WorkerSettings> workers_;
  // Raised by cancel and skip, so that a run waiting on its workers hears of them at once.
  platform::UniqueFd wake_fd_;
  std::mutex stop_mutex_;
  bool cancel_requested_ = false;
};

}  // namespace vellumor
