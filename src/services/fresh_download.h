#pragma once
// The file a download is written to: created afresh (O_EXCL|O_NOFOLLOW, mode 0600) in a folder
// made for it alone (mkdtemp, mode 0700) under the given one, usually the shared temporary
// folder. Nothing another user put there beforehand (a file of the same name, a link to one of
// ours) is written through or over, and no two downloads share a file.

#include <filesystem>
#include <string>
#include <string_view>

namespace vellumor::services {

class FreshDownload {
 public:
  // Throws std::runtime_error with the reason when the folder or the file cannot be made.
  FreshDownload(const std::filesystem::path& parent, const std::string& file_name);
  // Removes the file and its folder unless kept.
  ~FreshDownload();
  FreshDownload(const FreshDownload&) = delete;
  FreshDownload& operator=(const FreshDownload&) = delete;

  // Throws std::runtime_error when the bytes cannot all be written.
  void write(std::string_view block);
  // Closes the file and leaves it and its folder in place; returns its path. Throws when the
  // file cannot be closed.
  std::filesystem::path keep();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  int file_ = -1;  // open until kept
  bool kept_ = false;
};

// Removes a downloaded file, and the folder made for it once it is empty. Never throws; true
// when the file is gone.
bool remove_download(const std::filesystem::path& path);

}  // namespace vellumor::services
