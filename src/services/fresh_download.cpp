/*
 * Holds a download in its own folder until the caller decides its fate: the constructor makes
 * folder and file, write appends blocks, and keep closes the file and hands over the path. Without
 * a successful keep the destructor deletes both; after it, remove_download is the way to clean up.
 */
#include "services/fresh_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vellumor::services {
namespace {

namespace fs = std::filesystem;

// mkdtemp's template; also how remove_download knows a folder is one of ours.
constexpr std::string_view kFolderPrefix = "vellumor-download-";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

FreshDownload::FreshDownload(const fs::path& parent, const std::string& file_name) {
  std::string folder_template = (parent / (std::string(kFolderPrefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X's, so it needs a modifiable string.
  if (::mkdtemp(folder_template.data()) == nullptr) fail("make a folder in", parent, errno);
  folder_ = folder_template;
  path_ = folder_ / file_name;
  file_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file_ < 0) {
    // Saved first, since the removal may change errno. A constructor that throws gets no
    // destructor call, so the folder is removed here.
    const int error = errno;
    std::error_code ignored;
    fs::remove(folder_, ignored);
    fail("create", path_, error);
  }
}

FreshDownload::~FreshDownload() {
  if (file_ >= 0) ::close(file_);
  if (kept_) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void FreshDownload::write(std::string_view block) {
  while (!block.empty()) {
    const ssize_t written = ::write(file_, block.data(), block.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would repeat forever, so it is reported as a full
    // disk.
    if (written <= 0) fail("write", path_, written < 0 ? errno : ENOSPC);
    block.remove_prefix(static_cast<std::size_t>(written));
  }
}

fs::path FreshDownload::keep() {
  // A failed close may be the first sign of a write that never reached the disk.
  const int closing = std::exchange(file_, -1);
  // file_ is already -1, so after a failure the destructor deletes the download without closing
  // twice.
  if (::close(closing) != 0) fail("write", path_, errno);
  kept_ = true;
  return path_;
}

bool remove_download(const fs::path& path) {
  std::error_code error;
  if (!fs::remove(path, error) || error) return false;
  const fs::path folder = path.parent_path();
  if (folder.filename().string().starts_with(kFolderPrefix)) fs::remove(folder, error);
  return true;
}

}  // namespace vellumor::services
