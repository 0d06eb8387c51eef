#pragma once
// One run from request to report, the same for the command and the window: the folder checked
// and scanned (unless the caller scanned it already), the documents extracted, the report
// written. A front end keeps only its presentation: what it shows of the events and the outcome.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "extractors/extraction_result.h"
#include "extractors/registry.h"
#include "run/extraction_manager.h"
#include "run/file_scanner.h"
#include "run/output_removal.h"
#include "run/run_request.h"

namespace vellumor {

class IncrementalRun;

// How far a run has come when a document ends: documents 1..position have ended, and their
// sizes sum to done_bytes of the run's total_bytes.
struct RunProgress {
  std::int64_t position = 0;
  std::int64_t total = 0;
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
};

// What the run tells its front end, on the run's thread. Each may be empty.
struct RunEvents {
  // The document at position (from 1, in scan order) is handed out; relative_path is below the
  // input folder.
  std::function<void(std::int64_t position, std::int64_t total, const std::filesystem::path& relative_path)> started;
  // A sub-step of the document at position. Empty when nobody shows sub-steps, which spares the
  // workers a message for every page.
  std::function<void(std::int64_t position, const std::string& message)> substep;
  // A document has ended, and every one before it too; called in scan order.
  std::function<void(const RunProgress& progress)> ended;
};

struct RunOutcome {
  ScanResults scan;
  ExtractionSummary summary;
  std::vector<ExtractionResult> results;
  std::filesystem::path output_folder;
  // The report's path; none when the run was cancelled or the report could not be written.
  std::optional<std::filesystem::path> report;
  // Why the report could not be written; empty when it was, or when none was due.
  std::string report_error;
  // Documents whose earlier results stood for them: extracted before (a re-run), or left out.
  std::int64_t documents_kept = 0;
  // A re-run: documents gone from the input folder whose files it removed, and, when it removed
  // nothing because too much of the input seemed gone, how much it found.
  std::int64_t documents_removed = 0;
  std::optional<RemovalRefusal> removal_refused;

  // Cancelled rather than skipped: the user wants no report.
  bool cancelled() const { return summary.cancelled && !summary.skipped; }
};

// A run that could not begin. request: the folder or the output folder asked for cannot be
// used (a usage error); output_folder: the output folder could not be created.
class RunError : public std::runtime_error {
 public:
  enum class Stage { request, output_folder };
  RunError(Stage failed_stage, const std::string& message) : std::runtime_error(message), stage(failed_stage) {}
  Stage stage;
};

class ExtractionRun {
 public:
  // With in_process, the caller's own extractors (a test's stand-ins) read in this process; by
  // default the product's extractors read in worker processes of this program.
  explicit ExtractionRun(RunRequest request, ExtractorFactory in_process = {});

  // Throws RunError. scanned: the request's folder, scanned already (the window scans a folder
  // when it is chosen, to show what it holds).
  RunOutcome run(const RunEvents& events, std::shared_ptr<FileScanner> scanned = nullptr);

  // The results of an earlier run over the same folder and output folder: with the request's
  // only_documents, the documents left out keep theirs, so that the report still covers the
  // whole folder. Call before run.
  void carry_results(std::vector<ExtractionResult> earlier) { earlier_ = std::move(earlier); }

  // Safe from any thread at any time, also before run has begun or after it ended; a cancel wins
  // over a skip, whichever comes first.
  void cancel();
  void skip();

 private:
  // The output folder the run writes to.
  std::filesystem::path output_folder() const;
  // passed_over: the output folder when it lies inside the input folder, else empty.
  std::shared_ptr<FileScanner> scan_folder(const std::filesystem::path& passed_over) const;
  // For the manager: the earlier result of a document the request leaves out, or that a re-run
  // need not read again (rerun may be null). The sizes a re-run read of the documents it looked
  // at go to document_sizes, by their places in the scan.
  std::function<std::optional<ExtractionResult>(std::int64_t, const std::filesystem::path&)> earlier_results(
      ExtractionManager& manager, IncrementalRun* rerun, std::vector<std::optional<std::uint64_t>>& document_sizes) const;
  // What every shard of one run agrees on: the folder's documents and the run's choices.
  std::uint64_t run_key(const FileScanner& whole) const;

  RunRequest request_;
  ExtractorFactory in_process_;
  std::vector<ExtractionResult> earlier_;
  std::filesystem::path folder_;  // the request's, in normal form
  std::mutex mutex_;
  std::unique_ptr<ExtractionManager> manager_;  // once run has built it
  bool cancel_requested_ = false;
  bool skip_requested_ = false;
};

}  // namespace vellumor
