#include "run/incremental_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>

#include "core/log.h"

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
    earlier_documents_ = manifest_.entries.size();
  } catch (const std::exception& error) {
    rerun_log()->warn("The manifest of an earlier run (" + manifest_file_.string() + ") cannot be used: " +
                      error.what() + "; every document is read again");
  }
}

std::string IncrementalRun::relative(const std::filesystem::path& document) const {
  return document.lexically_relative(input_folder_).generic_string();
}

bool IncrementalRun::files_as_written(const ManifestEntry& entry, LinkFreeFolders& folders) const {
  for (std::size_t i = 0; i < entry.result.extracted_files.size(); ++i) {
    const std::string& file = entry.result.extracted_files[i];
    if (!link_free(std::string_view(file).substr(0, file.rfind('/')), folders)) return false;
    const auto stamp = stamp_of(file.c_str());
    if (!stamp || *stamp != entry.file_stamps[i]) return false;
  }
  return true;
}

// Every folder text from the output folder down is looked at, without following it, once: the
// files of a folder's documents share their folders, and a path object for each would cost more
// than the look. A folder text ending in a separator names the same folder as the text before it,
// which is looked at too.
bool IncrementalRun::link_free(std::string_view folder, LinkFreeFolders& folders) const {
  if (folder.size() <= output_folder_.native().size()) return true;  // below it, by how the paths were made
  if (const auto found = folders.find(folder); found != folders.end()) return found->second;
  const std::size_t parent = folder.rfind('/');
  bool free = parent != std::string_view::npos && link_free(folder.substr(0, parent), folders);
  if (free) {
    struct stat info {};
    free = ::lstat(std::string(folder).c_str(), &info) != 0 || !S_ISLNK(info.st_mode);
  }
  folders.emplace(folder, free);
  return free;
}

void IncrementalRun::look_at_written_files() {
  files_intact_.emplace();
  LinkFreeFolders folders;
  for (const auto& [relative, entry] : manifest_.entries) {
    if (files_as_written(entry, folders)) files_intact_->insert(&entry);
  }
}

IncrementalRun::Look IncrementalRun::look_at(const Candidate& candidate) const {
  Look look;
  look.stamp = document_stamp_of(candidate.document);
  if (!look.stamp) return look;  // gone or not a file since the scan: its reader says so
  const auto found = manifest_.entries.find(candidate.relative);
  if (found == manifest_.entries.end()) return look;
  const ManifestEntry& entry = found->second;
  if (entry.stamp == *look.stamp) {
    look.hash = entry.hash;
  } else {
    // Touched or copied back, perhaps with the same bytes: only the bytes tell.
    look.hash = content_hash(candidate.document);
    if (!look.hash || look.hash != entry.hash) return look;
  }
  if (candidate.may_keep && entry.hash && !entry.result.failed_outside_document && entry.choices == choices_ &&
      entry.output_name == candidate.output_name && files_intact_->contains(&entry)) {
    look.kept = entry.result;
  }
  return look;
}

std::vector<IncrementalRun::Decision> IncrementalRun::decide(const std::vector<Candidate>& candidates) {
  if (candidates.empty()) return {};
  if (!files_intact_) look_at_written_files();
  // A system call for each document, and the reading of those touched since: over a large
  // folder these wait on the file system, so two threads share them out, a few documents at a
  // time (a folder's documents may be much larger than another's).
  std::vector<Look> looks(candidates.size());
  std::atomic<std::size_t> next{0};
  const auto look_at_some = [&] {
    constexpr std::size_t kAtATime = 8;
    for (std::size_t begin; (begin = next.fetch_add(kAtATime)) < candidates.size();) {
      for (std::size_t i = begin; i < std::min(begin + kAtATime, candidates.size()); ++i) looks[i] = look_at(candidates[i]);
    }
  };
  {
    auto other_thread = std::async(std::launch::async, look_at_some);
    look_at_some();
    other_thread.get();
  }
  std::vector<Decision> decisions(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Look& look = looks[i];
    decisions[i].stamp = look.stamp;
    if (!look.stamp) continue;
    const std::string& key = candidates[i].relative;
    seen_[key] = Seen{*look.stamp, look.hash, candidates[i].output_name};
    if (!look.kept) continue;
    ManifestEntry& entry = manifest_.entries.at(key);
    if (entry.stamp != *look.stamp) {
      entry.stamp = *look.stamp;
      changed_ = true;
    }
    kept_.insert(key);
    kept_sources_.insert(entry.result.source_file.native());
    decisions[i].kept = std::move(look.kept);
  }
  return decisions;
}

void IncrementalRun::record(const ExtractionResult& result) {
  if (kept_sources_.contains(result.source_file.native())) return;
  const std::string key = relative(result.source_file);
  if (kept_.contains(key)) return;
  const auto seen = seen_.find(key);
  if (seen == seen_.end()) return;
  ManifestEntry entry;
  entry.stamp = seen->second.stamp;
  entry.hash = seen->second.hash ? seen->second.hash : content_hash(result.source_file);
  // Changed while it was read: what was read is not what is there now.
  if (document_stamp_of(result.source_file) != seen->second.stamp) entry.hash.reset();
  entry.choices = choices_;
  entry.output_name = seen->second.output_name;
  entry.result = result;
  for (const auto& file : result.extracted_files) entry.file_stamps.push_back(stamp_of(file.c_str()).value_or(FileStamp{}));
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

IncrementalRun::Removal IncrementalRun::remove_gone_documents() {
  Removal removal;
  std::vector<std::string> gone;
  for (const auto& [key, entry] : manifest_.entries) {
    struct stat info {};
    if (!seen_.contains(key) && ::lstat((input_folder_ / key).c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
      gone.push_back(key);
    }
  }
  if (gone.empty()) return removal;
  // An input that vanished (a network mount that dropped, a folder emptied by mistake) looks like
  // every document gone: the outputs are all the user has left of it then.
  if (gone.size() * 2 > earlier_documents_) {
    removal.refused = RemovalRefusal{earlier_documents_ - std::min(gone.size(), earlier_documents_), earlier_documents_};
    rerun_log()->warn("The input folder lists " + std::to_string(removal.refused->found) + " of " +
                      std::to_string(removal.refused->listed) +
                      " documents of the earlier run; nothing removed (run without --incremental, or remove the "
                      "output folder, to start over)");
    return removal;
  }
  std::set<std::string> still_listed;
  for (const auto& [key, entry] : manifest_.entries) {
    // gone is in the entries' order.
    if (!std::binary_search(gone.begin(), gone.end(), key)) {
      still_listed.insert(entry.result.extracted_files.begin(), entry.result.extracted_files.end());
    }
  }
  {
    OutputRemoval outputs(output_folder_);
    for (const auto& key : gone) {
      const ManifestEntry& entry = manifest_.entries.at(key);
      for (std::size_t i = 0; i < entry.result.extracted_files.size(); ++i) {
        const std::string& file = entry.result.extracted_files[i];
        if (still_listed.contains(file)) continue;
        const OutputRemoval::Outcome outcome = outputs.remove(file, entry.file_stamps[i]);
        const int error = errno;
        switch (outcome) {
          case OutputRemoval::Outcome::removed:
            ++removal.files;
            break;
          case OutputRemoval::Outcome::changed:
            rerun_log()->warn("Kept " + file + ": it changed since the run that wrote it, whose document " + key +
                              " is gone");
            break;
          case OutputRemoval::Outcome::failed:
            rerun_log()->warn("Cannot remove " + file + " (its document " + key + " is gone): " + std::strerror(error));
            break;
          case OutputRemoval::Outcome::absent:
          case OutputRemoval::Outcome::refused:
            break;
        }
      }
      manifest_.entries.erase(key);
      changed_ = true;
    }
  }
  removal.documents = gone.size();
  rerun_log()->info("Removed " + std::to_string(removal.files) + " files of " + std::to_string(gone.size()) +
                    " documents no longer in the input");
  return removal;
}

}  // namespace vellumor
