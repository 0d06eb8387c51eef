#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.h"

namespace vellumor {

// Extension -> count, in the order each extension is first met.
using FileTypeCounts = std::vector<std::pair<std::string, std::int64_t>>;

struct ScanResults {
  std::int64_t supported_count = 0;
  std::int64_t unsupported_count = 0;
  std::uint64_t total_size = 0;
  std::vector<std::string> supported_files;
  FileTypeCounts file_types;
  // The files met that this scan's choice of formats does not read, by lower-case extension
  // ("" for none), in the order each is first met.
  FileTypeCounts other_files;
};

// Keys in the record's order, for the page.
void to_json(nlohmann::ordered_json& json, const ScanResults& results);

// Walks an input folder once and sorts its files into supported documents and the rest.
class FileScanner {
 public:
  explicit FileScanner(std::filesystem::path root, config::FormatChoice formats = config::FormatChoice::standard);

  // Throws std::runtime_error "Directory does not exist: {root}" / "Not a directory: {root}",
  // leaving the fields as they were.
  ScanResults scan();
  FileTypeCounts _count_file_types() const;
  ScanResults results() const;
  config::FormatChoice format_choice() const { return formats_; }

  // A folder below the root the walk passes over: the run's output folder, when the user put it
  // inside the input folder, so that no run reads its own or an earlier run's outputs as
  // documents. Known by its device and inode, whatever path leads to it; set before scan.
  void pass_over(const std::filesystem::path& folder);
  const std::filesystem::path& passed_over() const { return passed_over_; }

  // The path below the root, compared by components; other paths come back unchanged.
  std::filesystem::path get_relative_path(const std::filesystem::path& filepath) const;
  // The same for a path text of this scan, as text with '/' between its parts; cheaper, since a
  // document the scan listed starts with the root's own text.
  std::string relative_text(const std::string& document) const;
  // output_base joined with the folder part of the document's relative path.
  std::filesystem::path create_mirrored_output_path(const std::filesystem::path& filepath,
                                                    const std::filesystem::path& output_base) const;

  std::filesystem::path root_path;
  // Path texts rather than std::filesystem::path: a scan lists every file of the tree, and a path
  // object splits itself into components on construction, which dominated the scan's own time.
  std::vector<std::string> supported_files;
  std::vector<std::string> unsupported_files;
  std::uint64_t total_size = 0;

 private:
  void walk(const std::string& root);
  // Whether the folder entry name of the folder open as folder_fd is the folder passed over.
  bool is_passed_over(int folder_fd, const char* name, const std::string& prefix) const;

  config::FormatChoice formats_;
  std::filesystem::path passed_over_;
  std::optional<std::pair<dev_t, ino_t>> passed_over_id_;
};

}  // namespace vellumor
