#include "run/extraction_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <system_error>

#include "core/log.h"
#include "formats/ocr_engine.h"
#include "run/extraction_worker.h"
#include "run/report.h"

namespace vellumor {
namespace {

bool same_place(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored) || a == b;
}

std::uint64_t document_size(const std::filesystem::path& document) {
  struct stat info {};
  return ::stat(document.c_str(), &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Sums the sizes of the documents that have ended, for the estimate of the time left. The
// sizes are read as documents start: the scan summed them without keeping each.
class SizeTally {
 public:
  SizeTally(std::size_t documents, std::uint64_t total) : sizes_(documents, 0), total_(total) {}

  void started(std::int64_t position, const std::filesystem::path& document) {
    sizes_.at(static_cast<std::size_t>(position - 1)) = document_size(document);
  }

  RunProgress ended(std::int64_t position) {
    // Ends come in order, and one end covers the documents before it that never announced theirs.
    for (; counted_ < position && counted_ < static_cast<std::int64_t>(sizes_.size()); ++counted_) {
      done_ += sizes_[static_cast<std::size_t>(counted_)];
    }
    return RunProgress{position, static_cast<std::int64_t>(sizes_.size()), done_, std::max(total_, done_)};
  }

 private:
  std::vector<std::uint64_t> sizes_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::int64_t counted_ = 0;
};

}  // namespace

ExtractionRun::ExtractionRun(RunRequest request, ExtractorFactory in_process)
    : request_(std::move(request)), in_process_(std::move(in_process)), folder_(normal_folder(request_.folder)) {}

std::filesystem::path ExtractionRun::output_folder() const {
  return request_.output_folder.empty() ? default_output_folder(folder_) : normal_folder(request_.output_folder);
}

std::function<std::optional<ExtractionResult>(const std::filesystem::path&)> ExtractionRun::earlier_results() const {
  std::set<std::filesystem::path> chosen;
  for (const auto& document : request_.only_documents) chosen.insert(document.lexically_normal());
  std::map<std::filesystem::path, const ExtractionResult*> earlier;
  for (const auto& result : earlier_) earlier.emplace(result.source_file.lexically_normal(), &result);
  // A document left out with no earlier result (the earlier run never reached it) is read: a
  // report must not lose it.
  return [chosen = std::move(chosen), earlier = std::move(earlier)](
             const std::filesystem::path& document) -> std::optional<ExtractionResult> {
    const auto normal = document.lexically_normal();
    if (chosen.contains(normal)) return std::nullopt;
    const auto found = earlier.find(normal);
    if (found == earlier.end()) return std::nullopt;
    return *found->second;
  };
}

std::shared_ptr<FileScanner> ExtractionRun::scan_folder() const {
  struct stat info {};
  // The messages name the folder as the user gave it.
  if (::stat(folder_.c_str(), &info) != 0) {
    throw RunError(RunError::Stage::request, "folder not found: " + request_.folder.string());
  }
  if (!S_ISDIR(info.st_mode)) throw RunError(RunError::Stage::request, "not a folder: " + request_.folder.string());
  auto scanner = std::make_shared<FileScanner>(folder_, request_.formats);
  try {
    scanner->scan();
  } catch (const std::exception& error) {
    throw RunError(RunError::Stage::request, error.what());
  }
  return scanner;
}

RunOutcome ExtractionRun::run(const RunEvents& events, std::shared_ptr<FileScanner> scanned) {
  RunOutcome outcome;
  outcome.output_folder = output_folder();
  if (same_place(folder_, outcome.output_folder)) {
    throw RunError(RunError::Stage::request, "the output folder must differ from the input folder");
  }
  if (request_.ocr) {
    // Refused before any document is read: a run of hours must not end with every scan unread.
    if (const std::string problem = formats::ocr_language_problem(request_.ocr_languages); !problem.empty()) {
      throw RunError(RunError::Stage::request, problem);
    }
  }
  // A scan made for another choice of formats lists other documents: this run makes its own.
  const std::shared_ptr<FileScanner> scanner =
      scanned && scanned->format_choice() == request_.formats ? std::move(scanned) : scan_folder();
  outcome.scan = scanner->results();

  const ExtractorOptions options = request_.extractor_options();
  // Built outside the lock: a stop must never wait for the extractors' set-up.
  auto manager_built = std::make_unique<ExtractionManager>(*scanner, in_process_ ? in_process_(options) : make_extractors(options));
  if (!in_process_) manager_built->use_workers(worker::self_worker_settings(options, request_.jobs));
  if (!request_.only_documents.empty()) manager_built->earlier_result = earlier_results();
  ExtractionManager* manager = manager_built.get();
  {
    std::lock_guard lock(mutex_);
    manager_ = std::move(manager_built);
    // What came before the manager still counts; a cancel wins over a skip whatever their order.
    if (skip_requested_) manager->skip();
    if (cancel_requested_) manager->cancel();
  }

  SizeTally sizes(scanner->supported_files.size(), scanner->total_size);
  RunCallbacks callbacks;
  callbacks.started = [&](std::int64_t position, std::int64_t total, const std::filesystem::path& document) {
    sizes.started(position, document);
    if (events.started) events.started(position, total, scanner->get_relative_path(document));
  };
  callbacks.substep = events.substep;
  callbacks.ended = [&](std::int64_t position, std::int64_t) {
    const RunProgress progress = sizes.ended(position);
    if (events.ended) events.ended(progress);
  };
  try {
    outcome.summary = manager->extract_all(outcome.output_folder, callbacks);
  } catch (const std::filesystem::filesystem_error& error) {
    throw RunError(RunError::Stage::output_folder,
                   "cannot create output folder " + outcome.output_folder.string() + ": " + error.code().message());
  }
  outcome.results = std::move(manager->results);
  if (outcome.cancelled()) return outcome;
  try {
    outcome.report = ReportGenerator::generate_summary_report(outcome.output_folder, outcome.scan, outcome.summary,
                                                              outcome.results);
  } catch (const std::exception& error) {
    outcome.report_error = error.what();
  }
  return outcome;
}

void ExtractionRun::cancel() {
  std::lock_guard lock(mutex_);
  cancel_requested_ = true;
  if (manager_) manager_->cancel();
}

void ExtractionRun::skip() {
  std::lock_guard lock(mutex_);
  skip_requested_ = true;
  if (manager_) manager_->skip();
}

}  // namespace vellumor
