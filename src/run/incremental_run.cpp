#include "run/incremental_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "core/log.h"
#include "core/output_folder.h"

namespace vellumor {
namespace {

log::Logger rerun_log() { return log::get("utils.manifest"); }

}  // namespace

IncrementalRun::IncrementalRun(std::filesystem::path input_folder, std::filesystem::path output_folder,
                               std::filesystem::path manifest_file, nlohmann::ordered_json choices)
    : input_folder_(std::move(input_folder)),
      output_folder_(std::move(output_folder)),
      manifest_file_(std::move(manifest_file)),
      choices_(std::move(choices)) {
  try {
    if (auto loaded = RunManifest::load(manifest_file_, input_folder_, output_folder_)) manifest_ = std::move(*loaded);
  } catch (const std::exception& error) {
    rerun_log()->warn("The manifest of an earlier run (" + manifest_file_.string() + ") cannot be used: " +
                      error.what() + "; every document is read again");
  }
}

std::string IncrementalRun::relative(const std::filesystem::path& document) const {
  return document.lexically_relative(input_folder_).generic_string();
}

bool IncrementalRun::files_as_written(const ManifestEntry& entry) {
  for (std::size_t i = 0; i < entry.result.extracted_files.size(); ++i) {
    const std::filesystem::path& file = entry.result.extracted_files[i];
    // A document's files share a few folders: each is looked at once.
    const auto [folder, unseen] = folders_without_links_.try_emplace(file.parent_path(), false);
    if (unseen) folder->second = !first_link_below(output_folder_, file.parent_path());
    if (!folder->second) return false;
    const auto stamp = stamp_of(file);
    if (!stamp || *stamp != entry.file_stamps[i]) return false;
  }
  return true;
}

std::optional<ExtractionResult> IncrementalRun::kept_result(const std::filesystem::path& document,
                                                           const std::string& output_name, bool may_keep) {
  const auto stamp = stamp_of(document);
  if (!stamp) return std::nullopt;  // gone or not a file since the scan: its reader says so
  const std::string key = relative(document);
  Seen& seen = seen_[key] = Seen{*stamp, std::nullopt, output_name};
  const auto found = manifest_.entries.find(key);
  if (found == manifest_.entries.end()) return std::nullopt;
  ManifestEntry& entry = found->second;
  if (entry.stamp == *stamp) {
    seen.hash = entry.hash;
  } else {
    // Touched or copied back, perhaps with the same bytes: only the bytes tell.
    seen.hash = content_hash(document);
    if (!seen.hash || seen.hash != entry.hash) return std::nullopt;
  }
  if (!may_keep || !entry.hash || entry.result.failed_outside_document || entry.choices != choices_ || entry.output_name != output_name ||
      !files_as_written(entry)) {
    return std::nullopt;
  }
  if (entry.stamp != *stamp) {
    entry.stamp = *stamp;
    changed_ = true;
  }
  kept_.insert(key);
  return entry.result;
}

void IncrementalRun::record(const ExtractionResult& result) {
  const std::string key = relative(result.source_file);
  if (kept_.contains(key)) return;
  const auto seen = seen_.find(key);
  if (seen == seen_.end()) return;
  ManifestEntry entry;
  entry.stamp = seen->second.stamp;
  entry.hash = seen->second.hash ? seen->second.hash : content_hash(result.source_file);
  // Changed while it was read: what was read is not what is there now.
  if (stamp_of(result.source_file) != seen->second.stamp) entry.hash.reset();
  entry.choices = choices_;
  entry.output_name = seen->second.output_name;
  entry.result = result;
  for (const auto& file : result.extracted_files) entry.file_stamps.push_back(stamp_of(file).value_or(FileStamp{}));
  manifest_.entries.insert_or_assign(key, std::move(entry));
  changed_ = true;
}

void IncrementalRun::save(bool force) {
  if (!changed_ || save_failed_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_save_ < std::chrono::seconds(1)) return;
  try {
    manifest_.save(manifest_file_, input_folder_, output_folder_);
    changed_ = false;
    last_save_ = now;
  } catch (const std::exception& error) {
    save_failed_ = true;
    rerun_log()->warn("Cannot write the manifest " + manifest_file_.string() + ": " + error.what() +
                      "; the next run reads every document again");
  }
}

std::size_t IncrementalRun::remove_gone_documents() {
  std::set<std::filesystem::path> still_listed;
  std::vector<std::string> gone;
  for (const auto& [key, entry] : manifest_.entries) {
    struct stat info {};
    const bool missing = !seen_.contains(key) && ::lstat((input_folder_ / key).c_str(), &info) != 0 &&
                         (errno == ENOENT || errno == ENOTDIR);
    if (missing) {
      gone.push_back(key);
    } else {
      still_listed.insert(entry.result.extracted_files.begin(), entry.result.extracted_files.end());
    }
  }
  std::size_t removed = 0;
  // Deepest first, so that a folder emptied of its folders goes too.
  std::set<std::filesystem::path, std::greater<>> emptied;
  for (const auto& key : gone) {
    for (const auto& file : manifest_.entries.at(key).result.extracted_files) {
      if (still_listed.contains(file) || first_link_below(output_folder_, file.parent_path())) continue;
      if (stamp_of(file) && ::unlink(file.c_str()) == 0) {
        ++removed;
        emptied.insert(file.parent_path());
      }
    }
    manifest_.entries.erase(key);
    changed_ = true;
  }
  // The folders the run made for those files (images, a workbook's sheets), when nothing else is
  // in them now; rmdir leaves any other folder as it is.
  for (const auto& folder : emptied) {
    for (auto at = folder; at != output_folder_ && at.native().size() > output_folder_.native().size();
         at = at.parent_path()) {
      if (::rmdir(at.c_str()) != 0) break;
    }
  }
  if (!gone.empty()) {
    rerun_log()->info("Removed " + std::to_string(removed) + " files of " + std::to_string(gone.size()) +
                      " documents no longer in the input");
  }
  return removed;
}

}  // namespace vellumor
