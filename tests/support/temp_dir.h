#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  // Creates the file (and its folders) holding content; returns its path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content = "") const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// A result's files as paths, to compare with the paths a test makes.
inline std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& files) {
  return {files.begin(), files.end()};
}

}  // namespace vellumor::testing
