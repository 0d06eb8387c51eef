#pragma once
// A file written under a hidden temporary name in the folder it belongs to, and given its real
// name only by commit. Until then nobody sees half a file; a write that fails or is abandoned
// leaves no file behind and an earlier file of the final name untouched. The temporary name
// carries the writing process's id and its run's random token, so that whoever kills a process
// that was writing (the run stopping a stuck worker) can remove what it left, and only that: see
// remove_staged_files. A pid alone is not enough where several machines write into one folder
// (shards in containers sharing a volume often have equal pids).

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumor {

// An output that could not be written: the disk, not the document, is at fault.
class OutputWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StagedFile {
 public:
  // Creates the temporary file (never through a link); throws OutputWriteError naming the folder
  // when that fails.
  explicit StagedFile(const std::filesystem::path& folder);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Buffered; throws OutputWriteError when the disk refuses the bytes.
  void append(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushSize) flush();
  }
  void append(std::size_t count, char c) {
    buffer_.append(count, c);
    if (buffer_.size() >= kFlushSize) flush();
  }

  // Writes what is buffered, closes the file and renames it to final_path, replacing any file
  // (or link) there. Throws OutputWriteError naming final_path by its file name.
  void commit(const std::filesystem::path& final_path);

  // The temporary name, in the folder given.
  const std::filesystem::path& path() const { return path_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 20;
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void flush();
  [[noreturn]] void fail(const std::string& what) const;

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::string buffer_;
  bool committed_ = false;
};

// This process's run token: 16 hex digits drawn at random once, unless the process took its
// run's (a worker, from its command line).
const std::string& staging_token();
// Takes the run's token; false (and nothing changes) when it is not 16 lower-case hex digits.
// Call before any file is staged.
bool use_staging_token(std::string_view token);

// Removes the temporary files that process of this run left in folder (not below it); returns
// how many.
std::size_t remove_staged_files(const std::filesystem::path& folder, pid_t writer);

}  // namespace vellumor
