#include "run/extraction_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <future>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "core/log.h"
#include "formats/ocr_engine.h"
#include "run/extraction_worker.h"
#include "run/file_fingerprint.h"
#include "run/incremental_run.h"
#include "run/report.h"
#include "run/report_parts.h"

namespace vellumor {
namespace {

bool same_place(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored) || a == b;
}

// Whether outer is inner or one of the folders above it, once links are followed. A folder not
// there yet holds nothing.
bool holds(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  struct stat held {};
  std::error_code error;
  std::filesystem::path at = std::filesystem::canonical(inner, error);
  if (::stat(outer.c_str(), &held) != 0 || error) return false;
  for (;;) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0 && info.st_dev == held.st_dev && info.st_ino == held.st_ino) return true;
    if (!at.has_relative_path()) return false;
    at = at.parent_path();
  }
}

std::uint64_t document_size(const std::filesystem::path& document) {
  struct stat info {};
  return ::stat(document.c_str(), &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Sums the sizes of the documents that have ended, for the estimate of the time left. The
// sizes are read as documents start: the scan summed them without keeping each.
class SizeTally {
 public:
  // known: the sizes already read, by the documents' places in the scan.
  SizeTally(std::vector<std::optional<std::uint64_t>> known, std::uint64_t total)
      : known_(std::move(known)), sizes_(known_.size(), 0), total_(total) {}

  void started(std::int64_t position, const std::filesystem::path& document) {
    const auto place = static_cast<std::size_t>(position - 1);
    sizes_.at(place) = known_.at(place) ? *known_[place] : document_size(document);
  }

  RunProgress ended(std::int64_t position) {
    // Ends come in order, and one end covers the documents before it that never announced theirs.
    for (; counted_ < position && counted_ < static_cast<std::int64_t>(sizes_.size()); ++counted_) {
      done_ += sizes_[static_cast<std::size_t>(counted_)];
    }
    return RunProgress{position, static_cast<std::int64_t>(sizes_.size()), done_, std::max(total_, done_)};
  }

 private:
  std::vector<std::optional<std::uint64_t>> known_;
  std::vector<std::uint64_t> sizes_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::int64_t counted_ = 0;
};

// The shard's share of a scan: the same folder, fewer documents.
std::shared_ptr<FileScanner> shard_of_scan(const FileScanner& whole, const Shard& shard) {
  auto share = std::make_shared<FileScanner>(whole);
  share->supported_files.clear();
  for (const std::string& document : whole.supported_files) {
    if (shard_of(whole.relative_text(document), shard.count) == shard.index) {
      share->supported_files.push_back(document);
    }
  }
  return share;
}

// Where a run keeps what a re-run needs; each shard its own.
std::filesystem::path manifest_file(const std::filesystem::path& output_folder, const std::optional<Shard>& shard) {
  return output_folder / ".vellumor" / (shard ? "manifest-" + shard->name() + ".json" : "manifest.json");
}

std::function<std::int64_t(const std::filesystem::path&)> scan_positions(const FileScanner& whole) {
  auto positions = std::make_shared<std::map<std::string, std::int64_t>>();
  for (std::size_t i = 0; i < whole.supported_files.size(); ++i) {
    positions->emplace(whole.supported_files[i], static_cast<std::int64_t>(i) + 1);
  }
  return [positions](const std::filesystem::path& document) {
    const auto found = positions->find(document.native());
    return found == positions->end() ? std::int64_t{0} : found->second;
  };
}

}  // namespace

ExtractionRun::ExtractionRun(RunRequest request, ExtractorFactory in_process)
    : request_(std::move(request)), in_process_(std::move(in_process)), folder_(normal_folder(request_.folder)) {}

std::filesystem::path ExtractionRun::output_folder() const {
  return request_.output_folder.empty() ? default_output_folder(folder_) : normal_folder(request_.output_folder);
}

std::function<std::optional<ExtractionResult>(std::int64_t, const std::filesystem::path&)> ExtractionRun::earlier_results(
    ExtractionManager& manager, IncrementalRun* rerun, std::vector<std::optional<std::uint64_t>>& document_sizes) const {
  std::set<std::filesystem::path> chosen;
  for (const auto& document : request_.only_documents) chosen.insert(document.lexically_normal());
  // The window's results of the documents this run leaves out, by their path.
  std::map<std::filesystem::path, ExtractionResult> carried;
  if (!request_.only_documents.empty()) {
    for (const auto& result : earlier_) {
      if (!chosen.contains(result.source_file.lexically_normal())) carried.emplace(result.source_file.lexically_normal(), result);
    }
  }
  // A re-run's, by the document's place in the scan; decided before the run starts, so that it
  // starts only the workers the other documents need.
  std::vector<std::optional<ExtractionResult>> kept;
  std::int64_t kept_count = 0;
  if (rerun) {
    const std::vector<std::string>& documents = manager.scanner.supported_files;
    std::vector<IncrementalRun::Candidate> candidates;
    std::vector<std::size_t> places;
    for (std::size_t place = 0; place < documents.size(); ++place) {
      const std::string* name = manager.claimed_name(documents[place]);
      if (name == nullptr || (!carried.empty() && carried.contains(std::filesystem::path(documents[place]).lexically_normal()))) {
        continue;
      }
      std::string relative = manager.scanner.relative_text(documents[place]);
      const std::size_t slash = relative.rfind('/');
      std::string output_name = slash == std::string::npos ? *name : relative.substr(0, slash + 1) + *name;
      const bool may_keep = chosen.empty() || !chosen.contains(std::filesystem::path(documents[place]).lexically_normal());
      candidates.push_back({documents[place], std::move(relative), std::move(output_name), may_keep});
      places.push_back(place);
    }
    std::vector<IncrementalRun::Decision> decisions = rerun->decide(candidates);
    kept.resize(documents.size());
    for (std::size_t i = 0; i < decisions.size(); ++i) {
      if (decisions[i].stamp) document_sizes[places[i]] = decisions[i].stamp->size;
      if (!decisions[i].kept) continue;
      kept[places[i]] = std::move(decisions[i].kept);
      ++kept_count;
    }
  }
  if (chosen.empty() && carried.empty() && kept_count == 0) return {};
  manager.documents_kept = static_cast<std::int64_t>(carried.size()) + kept_count;
  // A document left out with no earlier result (the earlier run never reached it) is read: a
  // report must not lose it. Each document is asked for once, so its result is handed over.
  return [chosen = std::move(chosen), carried = std::move(carried), kept = std::move(kept)](
             std::int64_t position, const std::filesystem::path& document) mutable -> std::optional<ExtractionResult> {
    const auto place = static_cast<std::size_t>(position - 1);
    if (place < kept.size() && kept[place]) return std::exchange(kept[place], std::nullopt);
    if (chosen.empty() && carried.empty()) return std::nullopt;
    const auto normal = document.lexically_normal();
    if (chosen.contains(normal)) return std::nullopt;
    const auto found = carried.find(normal);
    if (found == carried.end()) return std::nullopt;
    return std::move(found->second);
  };
}

std::uint64_t ExtractionRun::run_key(const FileScanner& whole) const {
  std::string key = "shards " + std::to_string(request_.shard ? request_.shard->count : 1) + "\n" +
                    request_.output_choices().dump() + "\n" +
                    (request_.formats == config::FormatChoice::all ? "all formats\n" : "standard formats\n");
  for (const std::string& document : whole.supported_files) key += whole.relative_text(document) + '\n';
  return text_hash(key);
}

std::shared_ptr<FileScanner> ExtractionRun::scan_folder(const std::filesystem::path& passed_over) const {
  struct stat info {};
  // The messages name the folder as the user gave it.
  if (::stat(folder_.c_str(), &info) != 0) {
    throw RunError(RunError::Stage::request, "folder not found: " + request_.folder.string());
  }
  if (!S_ISDIR(info.st_mode)) throw RunError(RunError::Stage::request, "not a folder: " + request_.folder.string());
  auto scanner = std::make_shared<FileScanner>(folder_, request_.formats);
  if (!passed_over.empty()) scanner->pass_over(passed_over);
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
  // Its outputs would land among the documents, overwrite the user's own files there, and a
  // re-run's clean-up would reach into the input.
  if (holds(outcome.output_folder, folder_)) {
    throw RunError(RunError::Stage::request, "the output folder " + outcome.output_folder.string() +
                                                 " contains the input folder; choose an output folder outside it");
  }
  const bool output_inside = holds(folder_, outcome.output_folder);
  if (request_.ocr) {
    // Refused before any document is read: a run of hours must not end with every scan unread.
    if (const std::string problem = formats::ocr_language_problem(request_.ocr_languages); !problem.empty()) {
      throw RunError(RunError::Stage::request, problem);
    }
  }
  const ExtractorOptions options = request_.extractor_options();
  // Made, with the probes of their libraries, while the folder is scanned.
  auto extractors = std::async(std::launch::async, [&] { return in_process_ ? in_process_(options) : make_extractors(options); });
  // A scan made for another choice of formats lists other documents, and one that did not pass
  // over an output folder inside the input may list its files: this run makes its own.
  const std::filesystem::path passed_over = output_inside ? outcome.output_folder : std::filesystem::path();
  const std::shared_ptr<FileScanner> scanner =
      scanned && scanned->format_choice() == request_.formats && scanned->passed_over() == passed_over
          ? std::move(scanned)
          : scan_folder(passed_over);
  outcome.scan = scanner->results();
  // A shard reads its share of the folder; its report and names still count the whole folder.
  const std::shared_ptr<FileScanner> documents = request_.shard ? shard_of_scan(*scanner, *request_.shard) : scanner;

  // Built outside the lock: a stop must never wait for the extractors' set-up.
  auto manager_built = std::make_unique<ExtractionManager>(*documents, extractors.get());
  if (!in_process_) manager_built->use_workers(worker::self_worker_settings(options, request_.jobs));
  std::unique_ptr<IncrementalRun> rerun;
  if (request_.incremental) {
    // A re-run over an unchanged folder is mostly the names, the manifest and the files it lists:
    // the names are claimed on a second thread while this one reads the manifest and looks at
    // the files. Not the other way round: a second thread's heap grows a page at a time, and the
    // manifest's records are many.
    auto claims = std::async(std::launch::async, [&] { manager_built->claim_names_first(*scanner, outcome.output_folder); });
    rerun = std::make_unique<IncrementalRun>(folder_, outcome.output_folder, manifest_file(outcome.output_folder, request_.shard),
                                             request_.output_choices());
    rerun->look_at_written_files();
    claims.get();
  } else if (request_.shard) {
    manager_built->claim_names_first(*scanner, outcome.output_folder);
  }
  std::vector<std::optional<std::uint64_t>> document_sizes(documents->supported_files.size());
  manager_built->earlier_result = earlier_results(*manager_built, rerun.get(), document_sizes);
  ExtractionManager* manager = manager_built.get();
  {
    std::lock_guard lock(mutex_);
    manager_ = std::move(manager_built);
    // What came before the manager still counts; a cancel wins over a skip whatever their order.
    if (skip_requested_) manager->skip();
    if (cancel_requested_) manager->cancel();
  }

  SizeTally sizes(std::move(document_sizes), documents->total_size);
  RunCallbacks callbacks;
  callbacks.started = [&](std::int64_t position, std::int64_t total, const std::filesystem::path& document) {
    sizes.started(position, document);
    if (events.started) events.started(position, total, std::filesystem::path(scanner->relative_text(document.native())));
  };
  callbacks.substep = events.substep;
  std::size_t recorded = 0;
  const auto record_ended = [&] {
    if (!rerun) return;
    for (; recorded < manager->results.size(); ++recorded) rerun->record(manager->results[recorded]);
  };
  callbacks.ended = [&](std::int64_t position, std::int64_t) {
    record_ended();
    if (rerun) rerun->save(false);
    const RunProgress progress = sizes.ended(position);
    if (events.ended) events.ended(progress);
  };
  try {
    outcome.summary = manager->extract_all(outcome.output_folder, callbacks);
  } catch (const std::filesystem::filesystem_error& error) {
    throw RunError(RunError::Stage::output_folder,
                   "cannot create output folder " + outcome.output_folder.string() + ": " + error.code().message());
  }
  record_ended();  // the endings a stop let through after the last callback
  outcome.results = std::move(manager->results);
  outcome.documents_kept = manager->earlier_results_used;
  if (rerun) {
    if (!outcome.cancelled()) {
      IncrementalRun::Removal removal = rerun->remove_gone_documents();
      outcome.documents_removed = static_cast<std::int64_t>(removal.documents);
      outcome.removal_refused = removal.refused;
    }
    rerun->save(true);
  }
  if (outcome.cancelled()) return outcome;
  try {
    if (request_.shard) {
      outcome.report = write_report_part(outcome.output_folder, *request_.shard, run_key(*scanner), outcome.scan,
                                         outcome.summary, outcome.results, scan_positions(*scanner), folder_);
    } else {
      outcome.report = ReportGenerator::generate_summary_report(outcome.output_folder, outcome.scan, outcome.summary,
                                                                outcome.results);
    }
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
