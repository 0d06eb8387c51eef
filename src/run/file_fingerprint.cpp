/*
 * Turns a file into two kinds of identity: a stamp taken from its metadata and an XXH3 hash of its
 * bytes. Both stamp lookups end in the same regular-file check and differ in whether a link is
 * followed. The content hash streams an open descriptor in blocks, so memory use does not grow
 * with the file.
 */
#include "run/file_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <xxhash.h>

#include "platform/unique_fd.h"

namespace vellumor {

std::optional<FileStamp> regular_file_stamp(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  // The seconds are widened before the multiplication so that it runs in 64 bits; 5 s and 20 ns
  // give 5'000'000'020.
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileStamp> stamp_of(const char* file) {
  struct stat info {};
  if (::lstat(file, &info) != 0) return std::nullopt;
  return regular_file_stamp(info);
}

std::optional<FileStamp> document_stamp_of(const std::filesystem::path& document) {
  struct stat info {};
  if (::stat(document.c_str(), &info) != 0) return std::nullopt;
  return regular_file_stamp(info);
}

std::optional<std::uint64_t> content_hash(const std::filesystem::path& document) {
  // Non-blocking: a document swapped for a FIFO since the scan must not hold the run.
  const platform::UniqueFd fd(::open(document.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // Checked on the open descriptor, not the path, so the file tested is the one read below.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  struct Free {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  const std::unique_ptr<XXH3_state_t, Free> state(XXH3_createState());
  if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return std::nullopt;
  std::vector<char> buffer(1 << 18);
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    // A short read is fine: the state carries over between blocks, and an empty file still yields
    // a hash.
    XXH3_64bits_update(state.get(), buffer.data(), static_cast<std::size_t>(count));
  }
  return XXH3_64bits_digest(state.get());
}

std::uint64_t text_hash(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

}  // namespace vellumor
