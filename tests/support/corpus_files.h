#pragma once
// The shared corpus of real documents. A checkout sits next to shared/; a git worktree sits one
// folder deeper (wt/<name>), so both places are tried.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vellumor::testing {

inline std::filesystem::path corpus_dir() {
  const auto configured = std::filesystem::path(VELLUMOR_CORPUS_DIR).lexically_normal();
  if (std::filesystem::is_directory(configured)) return configured;
  const auto deeper = configured.parent_path().parent_path().parent_path() / "shared" / "corpus";
  if (std::filesystem::is_directory(deeper)) return deeper;
  return configured;
}

// The corpus files of a folder ("docx", "bad") with this extension, sorted.
inline std::vector<std::filesystem::path> corpus_files(const std::string& folder, const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir() / folder, error)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vellumor::testing
