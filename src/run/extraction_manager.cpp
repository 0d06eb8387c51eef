/*
 * Runs the documents of a scan through the first extractor that accepts each and counts the
 * outcomes in a summary. extract_all opens the output names, then passes the work to
 * extract_in_workers or to the loop in extract_here. prepare readies a document or ends it early,
 * and settle books the ending. cancel and skip set flags, interrupt the extractor published in
 * current_extractor and signal the wake descriptor. Names are claimed from one OutputNames, so
 * open_names has to run before the first claim.
 */
#include "run/extraction_manager.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_set>

#include "core/log.h"
#include "core/output_folder.h"

namespace vellumor {
namespace {

log::Logger run_log() { return log::get("utils.file_scanner"); }

}  // namespace

// nlohmann finds this function by argument-dependent lookup when a summary is converted;
// ordered_json keeps the keys in the order written here.
void to_json(nlohmann::ordered_json& json, const ExtractionSummary& s) {
  json = nlohmann::ordered_json{{"total_processed", s.total_processed},
                                {"successful", s.successful},
                                {"failed", s.failed},
                                {"warnings", s.warnings},
                                {"total_files_extracted", s.total_files_extracted},
                                {"cancelled", s.cancelled},
                                {"skipped", s.skipped},
                                {"processed_count", s.processed_count}};
}

ExtractionManager::ExtractionManager(FileScanner& scanner_ref, std::vector<std::unique_ptr<BaseExtractor>> list)
    : scanner(scanner_ref), extractors(std::move(list)), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The order of the list decides when several extractors accept a path. The pointer stays owned by
// extractors.
BaseExtractor* ExtractionManager::_find_extractor(const std::filesystem::path& filepath) const {
  for (const auto& extractor : extractors) {
    if (extractor->can_extract(filepath)) return extractor.get();
  }
  return nullptr;
}

ExtractionSummary ExtractionManager::extract_all(const std::filesystem::path& output_base,
                                                 const RunCallbacks& callbacks) {
  auto logger = run_log();
  const auto total = static_cast<std::int64_t>(scanner.supported_files.size());
  logger->info("Starting extraction of " + std::to_string(total) + " files");

  std::filesystem::create_directories(output_base);
  // Has no effect if claim_names_first already opened the names, so those it claimed stay taken.
  open_names(scanner, output_base);

  ExtractionSummary summary;
  // The size of the scan, not the number reached: with 10 documents and a stop after 2 successes
  // and 1 failure, this is 10 and processed_count is 3.
  summary.total_processed = total;
  if (workers_ && total > 0) {
    extract_in_workers(output_base, callbacks, summary);
  } else {
    extract_here(output_base, callbacks, summary);
  }

  // Read after the run, to show a stop that came during it. Neither flag is reset here, so
  // extract_here does no document if the stop came before the run.
  summary.cancelled = cancelled.load();
  summary.skipped = skipped.load();
  summary.processed_count = summary.successful + summary.failed;
  logger->info("Extraction complete: " + std::to_string(summary.successful) + " successful, " +
               std::to_string(summary.failed) + " failed");
  return summary;
}

// Positions count from 1, so position 1 reads supported_files[0]. Without an extractor the
// document is Declined; a linked output folder or an earlier result makes it Ended; otherwise the
// caller gets a Prepared to extract. The name is claimed before those last two checks, so a
// document that ends there still holds its name and the names after it do not shift.
std::variant<ExtractionManager::Prepared, ExtractionManager::Ending> ExtractionManager::prepare(
    std::int64_t position, const std::filesystem::path& output_base) {
  const std::filesystem::path document = scanner.supported_files[static_cast<std::size_t>(position - 1)];
  BaseExtractor* extractor = _find_extractor(document);
  if (!extractor) {
    run_log()->warn("No extractor found for " + document.string());
    return Declined{};
  }
  Prepared prepared;
  prepared.document = document;
  prepared.extractor = extractor;
  prepared.extractor_index = index_of(extractor);
  prepared.output_dir = scanner.create_mirrored_output_path(document, output_base);
  // Claimed in scan order whoever extracts it, so that names never depend on which document
  // finishes first.
  if (const std::string* claimed = claimed_name(document.native())) {
    prepared.stem = *claimed;
  } else {
    prepared.stem = claim_name(document, prepared.extractor_index, prepared.output_dir);
  }
  // Before an earlier result is kept: nothing stands for a document whose folder is a link now.
  if (auto refused = refuse_linked_folder(document, output_base, prepared.output_dir)) return Ended{std::move(*refused)};
  // The hook may return nothing for a document, which is then extracted as usual.
  if (earlier_result) {
    if (auto kept = earlier_result(position, document)) {
      ++earlier_results_used;
      return Ended{std::move(*kept)};
    }
  }
  return prepared;
}

// Claims the names for a whole list of documents ahead of the run, so they come out the same when
// this manager's own scanner holds fewer of them. prepare finds them by the exact path text. Call
// it before extract_all: open_names acts only once, and the scan that comes first decides which
// folders are reserved.
void ExtractionManager::claim_names_first(const FileScanner& whole, const std::filesystem::path& output_base) {
  open_names(whole, output_base);
  for (const std::string& document : whole.supported_files) {
    const std::filesystem::path path(document);
    const BaseExtractor* extractor = _find_extractor(path);
    if (!extractor) continue;  // declined before it claims, as prepare does
    const std::filesystem::path output_dir = whole.create_mirrored_output_path(path, output_base);
    names_claimed_first_.emplace(document, claim_name(path, index_of(extractor), output_dir));
  }
}

// Settles once whether names ignore case, which suffixes each extractor writes and which folder
// names are reserved. A second pass would replace output_names_ and forget the names already
// claimed, hence the early return.
void ExtractionManager::open_names(const FileScanner& whole, const std::filesystem::path& output_base) {
  if (names_open_) return;
  names_open_ = true;
  // The probe writes in the output folder; extract_all reports a folder that cannot be made.
  std::error_code ignored;
  std::filesystem::create_directories(output_base, ignored);
  const bool folds_case = output_folds_case && output_folds_case(output_base);
  if (folds_case) run_log()->info("The output folder ignores case: output names are kept apart whatever their case");
  output_names_ = OutputNames(folds_case);
  output_suffixes_.clear();
  // Kept in the order of extractors, so that one index from index_of fits both lists.
  for (const auto& extractor : extractors) output_suffixes_.push_back(extractor->output_suffixes());

  // Every folder that holds a document of the scan, whether or not its reader is at hand, so that
  // the names depend on the scan alone.
  std::unordered_set<std::string> reserved;  // folders below the input folder, as "a/b"
  for (const std::string& document : whole.supported_files) {
    const std::string relative = whole.relative_text(document);
    // From the document's folder up to the first one already reserved: its parents are too.
    for (std::size_t end = relative.rfind('/'); end != std::string::npos;) {
      // For "a/b/c.pdf" the first pass reserves "b" inside output_base/a and the second "a" inside
      // output_base. A later "a/b/d.pdf" stops at its first insert, and a document without a slash
      // reserves nothing.
      const std::string folder = relative.substr(0, end);
      if (!reserved.insert(folder).second) break;
      const std::size_t parent_end = folder.rfind('/');
      if (parent_end == std::string::npos) {
        output_names_.reserve_folder(output_base, folder);
      } else {
        output_names_.reserve_folder(output_base / folder.substr(0, parent_end), folder.substr(parent_end + 1));
      }
      end = parent_end;
    }
  }
}

// Needs open_names to have filled output_suffixes_, as the index is used unchecked.
std::string ExtractionManager::claim_name(const std::filesystem::path& document, std::size_t extractor_index,
                                          const std::filesystem::path& output_dir) {
  return output_names_.claim(output_dir, BaseExtractor::sanitize_filename(document.filename().string()),
                             output_suffixes_[extractor_index]);
}

// Compares addresses, so the pointer has to come from this manager's list, as those of
// _find_extractor do; another would give extractors.size(), one past the last suffix list.
std::size_t ExtractionManager::index_of(const BaseExtractor* extractor) const {
  return static_cast<std::size_t>(
      std::find_if(extractors.begin(), extractors.end(), [&](const auto& e) { return e.get() == extractor; }) -
      extractors.begin());
}

// Null means that no name was claimed ahead and prepare has to claim one now. Otherwise the
// pointer leads into the map, which keeps the string.
const std::string* ExtractionManager::claimed_name(const std::string& document) const {
  const auto found = names_claimed_first_.find(document);
  return found == names_claimed_first_.end() ? nullptr : &found->second;
}

// Books one ending. Failed and Declined both count as failures and leave no result, but Declined
// does not call the ended callback. Of 5 documents with 3 successes, 1 Failed and 1 Declined,
// failed becomes 2 and ended is called four times, each time with a total of 5.
void ExtractionManager::settle(std::int64_t position, Ending ending, ExtractionSummary& summary,
                               const RunCallbacks& callbacks) {
  const auto total = static_cast<std::int64_t>(scanner.supported_files.size());
  bool announced = false;
  if (auto* ended = std::get_if<Ended>(&ending)) {
    ExtractionResult& result = ended->result;
    if (result.success) {
      ++summary.successful;
      summary.total_files_extracted += static_cast<std::int64_t>(result.extracted_files.size());
    } else {
      ++summary.failed;
    }
    // Counts documents that have warnings, so a result with three adds 1. The result is read
    // before the move below, which may leave it empty.
    if (!result.warnings.empty()) ++summary.warnings;
    results.push_back(std::move(result));
    announced = true;
  } else if (std::holds_alternative<Failed>(ending)) {
    ++summary.failed;
    announced = true;
  } else if (std::holds_alternative<Declined>(ending)) {
    ++summary.failed;
  }
  if (announced && callbacks.ended) callbacks.ended(position, total);
}

// Extracts one document at a time on the calling thread. A stop is noticed at the top of the loop
// or through ExtractionInterrupted; both leave the loop without settling the document, so it
// counts neither as a success nor as a failure.
void ExtractionManager::extract_here(const std::filesystem::path& output_base, const RunCallbacks& callbacks,
                                     ExtractionSummary& summary) {
  auto logger = run_log();
  const auto total = static_cast<std::int64_t>(scanner.supported_files.size());
  for (std::int64_t position = 1; position <= total; ++position) {
    if (cancelled.load()) {
      logger->info("Extraction cancelled by user");
      break;
    }
    // Called before prepare, so it also announces documents that are then declined or answered by
    // an earlier result.
    if (callbacks.started) {
      callbacks.started(position, total, scanner.supported_files[static_cast<std::size_t>(position - 1)]);
    }
    auto prepared = prepare(position, output_base);
    if (auto* ending = std::get_if<Ending>(&prepared)) {
      settle(position, std::move(*ending), summary, callbacks);
      continue;
    }
    const Prepared& job = std::get<Prepared>(prepared);
    BaseExtractor* extractor = job.extractor;
    // Cleared before it is published, then checked again: a stop that lands in between still
    // reaches this document.
    extractor->reset_interrupt();
    // The order matters: this side stores the extractor and then reads the flag, while cancel and
    // skip set the flag and then read the extractor. Whichever way they interleave, at least one
    // side sees the other and interrupts.
    current_extractor.store(extractor);
    if (cancelled.load()) extractor->interrupt();
    if (callbacks.substep) {
      extractor->set_substep_callback(
          [&substep = callbacks.substep, position](const std::string& message) { substep(position, message); });
    }

    // Stands unless extract returns: the two general handlers only log, so settle then counts a
    // failure and the loop goes on with the next document.
    Ending ending = Failed{};
    try {
      ending = Ended{extractor->extract(job.document, job.output_dir, job.stem)};
    } catch (const ExtractionInterrupted&) {
      logger->info("Extraction interrupted for " + job.document.string());
      current_extractor.store(nullptr);
      break;
    } catch (const std::exception& error) {
      logger->error("Unexpected error extracting " + job.document.string() + ": " + error.what());
    } catch (...) {
      logger->error("Unexpected error extracting " + job.document.string() + ": unknown error");
    }
    // Withdrawn before settling, so that a stop from here on does not interrupt an extractor that
    // is no longer at work.
    current_extractor.store(nullptr);
    settle(position, std::move(ending), summary, callbacks);
  }
}

// Gives nullopt when no link is found, which lets prepare go on. Otherwise the error travels in an
// ordinary result, so settle keeps it with the others and the rest of the scan still runs.
std::optional<ExtractionResult> ExtractionManager::refuse_linked_folder(const std::filesystem::path& filepath,
                                                                      const std::filesystem::path& output_base,
                                                                      const std::filesystem::path& output_dir) {
  const auto link = first_link_below(output_base, output_dir);
  if (!link) return std::nullopt;
  const std::string message = "Failed to extract " + filepath.filename().string() + ": the output folder " +
                              link->string() + " is a symbolic link; nothing is written through it";
  run_log()->error(message);
  ExtractionResult result(filepath);
  result.add_error(message);
  return result;
}

// Adds 1 to the eventfd's counter, which makes the descriptor readable to a poll; repeated wakes
// add up until it is read. It is non-blocking, so the write does not hold up the caller.
void ExtractionManager::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_.get(), &one, sizeof one);
}

void ExtractionManager::cancel() {
  {
    // A cancel outranks a skip, asked for before or after it: the user wants no report.
    std::lock_guard lock(stop_mutex_);
    // Remembered so that a later skip leaves skipped false. Without the mutex a skip could test
    // this before it is set and store skipped after it is cleared below.
    cancel_requested_ = true;
    skipped.store(false);
    cancelled.store(true);
  }
  if (BaseExtractor* extractor = current_extractor.load()) extractor->interrupt();
  wake();
  run_log()->info("Cancellation requested");
}

// Stops the run as cancel does but marks it as skipped unless a cancel came first. After skip
// alone both flags are true; with a cancel before or after it, cancelled is true and skipped
// false.
void ExtractionManager::skip() {
  {
    std::lock_guard lock(stop_mutex_);
    if (!cancel_requested_) skipped.store(true);
    cancelled.store(true);
  }
  if (BaseExtractor* extractor = current_extractor.load()) extractor->interrupt();
  wake();
  run_log()->info("Skip requested - will show summary with current progress");
}

}  // namespace vellumor
