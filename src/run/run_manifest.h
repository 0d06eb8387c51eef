#pragma once
// What a run left in its output folder, kept so that a later run over the same input can pass
// over the documents it need not read again: .vellumor/manifest.json (a shard keeps its own,
// manifest-I-of-N.json). Each document of the input, by its path below the input folder, with
// the stamp and hash of its bytes when it was read, the choices that shaped its outputs, its
// output name, its result and the stamps of the files written for it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "extractors/extraction_result.h"
#include "run/file_fingerprint.h"
#include "run/result_record.h"

namespace vellumor {

struct ManifestEntry {
  FileStamp stamp;
  // None when the document changed while it was read: the next run reads it again.
  std::optional<std::uint64_t> hash;
  nlohmann::ordered_json choices;
  // Its output folder below the run's output folder, and its output name there: "sub/report".
  std::string output_name;
  ExtractionResult result{std::filesystem::path()};
  // The stamps of result.extracted_files, in their order, as they were written.
  std::vector<FileStamp> file_stamps;
};

class RunManifest {
 public:
  // 2: stamps hold the device and inode too.
  static constexpr int kFormatVersion = 2;

  // Keyed by the document's path below the input folder, in its generic form.
  std::map<std::string, ManifestEntry> entries;

  // Throws RecordError saying why the file cannot be used (damaged, another version, another
  // input folder); std::nullopt when there is none.
  static std::optional<RunManifest> load(const std::filesystem::path& file, const std::filesystem::path& input_folder,
                                         const std::filesystem::path& output_folder);

  // Replaces the file at once (written aside, then renamed), so a run killed while saving leaves
  // the earlier manifest whole. Throws std::runtime_error.
  void save(const std::filesystem::path& file, const std::filesystem::path& input_folder,
            const std::filesystem::path& output_folder) const;
};

}  // namespace vellumor
