#pragma once
// File sizes for many names of one folder at once. A folder scan reads the size of every
// document; one system call per file dominates the scan on machines where system calls are
// expensive, so on Linux the requests go to the kernel in batches through io_uring, with a plain
// fstatat loop wherever that is not available.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumor::platform {

class BatchStat {
 public:
  BatchStat();
  ~BatchStat();
  BatchStat(const BatchStat&) = delete;
  BatchStat& operator=(const BatchStat&) = delete;

  // The size of each name in the open folder folder_fd, links followed; empty where it cannot
  // be read.
  std::vector<std::optional<std::uint64_t>> sizes(int folder_fd, const std::vector<std::string>& names);

  bool batched() const;

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
};

}  // namespace vellumor::platform
