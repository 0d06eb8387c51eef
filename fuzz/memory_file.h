#pragma once
// The readers open documents by name; a fuzz input reaches them as a file that lives in memory
// only (a memfd named through /proc), so a fuzz run never writes to the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace vellumor::fuzz {

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (!fd_.is_open()) std::abort();
  }

  // Replaces the file's content; the returned name opens a fresh description at offset 0.
  std::filesystem::path hold(std::string_view bytes) {
    if (ftruncate(fd_.get(), 0) != 0) std::abort();
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t count = pwrite(fd_.get(), bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(written));
      if (count <= 0) std::abort();
      written += static_cast<std::size_t>(count);
    }
    return "/proc/self/fd/" + std::to_string(fd_.get());
  }

 private:
  platform::UniqueFd fd_;
};

// One per process: libFuzzer calls the target from one thread.
inline std::filesystem::path as_file(std::string_view bytes) {
  static MemoryFile file;
  return file.hold(bytes);
}

}  // namespace vellumor::fuzz
