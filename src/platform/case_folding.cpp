#include "platform/case_folding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "platform/unique_fd.h"

namespace vellumor::platform {
namespace {

// Shaped like the run's temporary files (hidden, with the process id), so that one left by a
// killed run says whose it was.
std::string probe_name() {
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t value = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  std::string name = ".vellumor-" + std::to_string(::getpid()) + "-case-";
  for (int i = 0; i < 12; ++i, value >>= 4) name += kHex[value & 0xF];
  return name + ".part";
}

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool exists_here(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The probe's file goes however the probe ends.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::filesystem::path path) : path_(std::move(path)) {}
  ~RemovedAtEnd() { ::unlink(path_.c_str()); }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace

bool folds_case(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = probe_name();
    const std::filesystem::path lower = folder / name;
    const std::filesystem::path upper = folder / ascii_upper(name);
    // Either name already taken (by anything): the answer would not be the file system's.
    if (exists_here(upper) || exists_here(lower)) continue;
    UniqueFd created(::open(lower.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!created.is_open()) {
      if (errno == EEXIST) continue;
      return false;
    }
    const RemovedAtEnd removed(lower);
    // Closed before it is looked up and removed: an SMB server may refuse to remove an open file.
    created.reset();
    return exists_here(upper);
  }
  return false;
}

}  // namespace vellumor::platform
