#pragma once
// A run that passes over the documents an earlier run extracted (--incremental). It reads the
// manifest the earlier run left in the output folder: a document whose bytes, whose choices and
// whose output name are as they were, and whose files are all still there as they were written,
// keeps its earlier result and is not read again; so does one that failed for what it holds
// (damaged, encrypted), while one that failed for a cause outside it (the reader crashed or
// stalled, an output could not be written, the file could not be read) is read again. The
// manifest is written again as documents end (at most once a second, and at the end), so that a
// run killed half-way resumes where it stopped; documents gone from the input lose the files the
// manifest lists for them that are still as the run wrote them, and nothing else is ever removed.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "extractors/extraction_result.h"
#include "run/output_removal.h"
#include "run/run_manifest.h"

namespace vellumor {

class IncrementalRun {
 public:
  // A damaged manifest, or one of another version or another input folder, is logged as a
  // warning and the run reads every document.
  IncrementalRun(std::filesystem::path input_folder, std::filesystem::path output_folder,
                 std::filesystem::path manifest_file, nlohmann::ordered_json choices);

  // A document the run may read: its path below the input folder (the manifest's key), its
  // output name (its output folder below the output folder, and its name there), and whether it
  // may be kept (not when the user asked for it to be read again: then it is only noted, so that
  // its new result is recorded).
  struct Candidate {
    std::filesystem::path document;
    std::string relative;
    std::string output_name;
    bool may_keep = true;
  };
  struct Decision {
    std::optional<ExtractionResult> kept;  // the earlier result that stands for the document
    std::optional<FileStamp> stamp;        // the document's as it was looked at; none when unreadable
  };

  // Looks at the files the manifest lists for each document: are they all still there as they
  // were written, below no link? It needs only the manifest, so a run has it done while its
  // documents' names are being claimed; decide does it otherwise.
  void look_at_written_files();

  // Asked once, in scan order, for every document the run may read.
  std::vector<Decision> decide(const std::vector<Candidate>& candidates);

  // A document's ending, kept or read.
  void record(const ExtractionResult& result);

  // Writes the manifest when something changed and a second has passed since it was last
  // written; with force, whenever something changed. A manifest that cannot be written is
  // logged once as a warning: the outputs themselves are whole.
  void save(bool force);

  struct Removal {
    std::size_t documents = 0;  // gone documents whose files were looked at and forgotten
    std::size_t files = 0;      // files removed
    std::optional<RemovalRefusal> refused;  // when nothing was removed: the input seemed gone
  };
  // Removes the files of the documents the manifest lists that are no longer in the input (not
  // those merely left out of this run: another choice of formats, another shard, a folder that
  // cannot be read), unless another document's entry lists them too, and only those still as the
  // run wrote them (OutputRemoval). When more than half of the documents the earlier run listed
  // are gone, the input most likely vanished: nothing is removed, and a warning says so.
  Removal remove_gone_documents();

 private:
  struct Seen {
    FileStamp stamp;
    std::optional<std::uint64_t> hash;
    std::string output_name;
  };

  // What the files say about a candidate, read without changing anything here, so that the
  // documents can be looked at on several threads.
  struct Look {
    std::optional<FileStamp> stamp;
    std::optional<std::uint64_t> hash;
    std::optional<ExtractionResult> kept;  // the earlier result, copied here while the threads share the work
  };
  // Output folders looked at for links, by their text, and whether none was found down to them
  // from the output folder.
  using LinkFreeFolders = std::map<std::string, bool, std::less<>>;

  std::string relative(const std::filesystem::path& document) const;
  Look look_at(const Candidate& candidate) const;
  bool files_as_written(const ManifestEntry& entry, LinkFreeFolders& folders) const;
  bool link_free(std::string_view folder, LinkFreeFolders& folders) const;

  std::filesystem::path input_folder_;
  std::filesystem::path output_folder_;
  std::filesystem::path manifest_file_;
  nlohmann::ordered_json choices_;
  RunManifest manifest_;
  std::size_t earlier_documents_ = 0;  // the documents the manifest listed when it was read
  // The entries whose files look_at_written_files found as written, once it has looked.
  std::optional<std::unordered_set<const ManifestEntry*>> files_intact_;
  // The documents this run asked about, as they were before they were read.
  std::map<std::string, Seen> seen_;
  std::set<std::string> kept_;
  // The kept results' documents as those results name them: their endings need no recording.
  std::unordered_set<std::string> kept_sources_;
  bool changed_ = false;
  bool save_failed_ = false;
  std::chrono::steady_clock::time_point last_save_{};
};

}  // namespace vellumor
