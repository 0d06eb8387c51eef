/*
 * Gathers output in memory, writes it to a freshly created temporary file and renames that over
 * the final name on commit. The constructor picks a name and opens it, appends fill the buffer
 * that flush empties, and the destructor deletes whatever was not committed. The process-wide
 * token from run_token goes into each temporary name, and remove_staged_files rebuilds the same
 * prefix to find another process's leavings, so both processes must hold the same token.
 */
#include "core/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

namespace vellumor {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kTokenLength = 16;

// Drawn on the first call and handed out by reference, so use_staging_token can overwrite it. That
// write takes no lock.
std::string& run_token() {
  static std::string token = [] {
    std::random_device random;
    std::string drawn;
    for (std::size_t i = 0; i < kTokenLength; ++i) drawn += kHex[random() & 0xF];
    return drawn;
  }();
  return token;
}

// The '-' after the process id keeps 12 from matching the files of 123.
std::string staged_prefix(pid_t writer) { return ".vellumor-" + std::to_string(writer) + "-" + run_token() + "-"; }

// Unique across the threads and the processes that may write into one folder at once; O_EXCL
// below makes a clash fail rather than share a file, and the loop then simply draws another name.
std::string temporary_name() {
  // Both constants are odd, so the low 48 bits, which the 12 digits show, do not repeat within a
  // process until 2^48 names are drawn.
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  std::uint64_t value = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  std::string name = staged_prefix(getpid());
  for (int i = 0; i < 12; ++i, value >>= 4) name += kHex[value & 0xF];
  return name + ".part";
}

// O_EXCL also refuses a link standing under the name, so a planted link is never written through.
std::FILE* create_new(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    path_ = folder / temporary_name();
    file_.reset(create_new(path_));
    // Only a name already taken is worth another draw; a missing folder or a refused permission
    // would fail the same way 16 times.
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) fail("cannot write in " + folder.string());
  // Our own buffer already gathers megabyte-sized writes.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  // The spare quarter holds the append that crosses kFlushSize, so pieces up to 256 KiB never make
  // the buffer grow.
  buffer_.reserve(kFlushSize + (kFlushSize >> 2));
}

StagedFile::~StagedFile() {
  if (committed_) return;
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void StagedFile::flush() {
  if (buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
    fail("cannot write in " + path_.parent_path().string());
  }
  buffer_.clear();
}

void StagedFile::commit(const std::filesystem::path& final_path) {
  flush();
  // Released first, because fclose ends the stream even when it fails and the destructor must not
  // close it twice. Its result counts: a late write error may show only here.
  if (std::fclose(file_.release()) != 0) fail("cannot write " + final_path.filename().string());
  std::error_code error;
  std::filesystem::rename(path_, final_path, error);
  if (error) throw OutputWriteError("cannot write " + final_path.filename().string() + ": " + error.message());
  // Set last, so that a failure in any step above leaves the destructor to remove the temporary
  // file.
  committed_ = true;
}

void StagedFile::fail(const std::string& what) const {
  throw OutputWriteError(what + ": " + std::strerror(errno));
}

const std::string& staging_token() { return run_token(); }

bool use_staging_token(std::string_view token) {
  // The token becomes part of file names, so nothing but hex digits may enter it.
  if (token.size() != kTokenLength || token.find_first_not_of(kHex) != std::string_view::npos) return false;
  run_token() = token;
  return true;
}

std::size_t remove_staged_files(const std::filesystem::path& folder, pid_t writer) {
  const std::string prefix = staged_prefix(writer);
  std::size_t removed = 0;
  std::error_code error;
  // A folder that cannot be opened or read further ends the loop quietly, with the count so far.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".part")) continue;
    std::error_code ignored;
    if (std::filesystem::remove(entry->path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace vellumor
