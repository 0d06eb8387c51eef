#pragma once
// Adds up the sizes of many files while the caller goes on walking a tree. A folder scan reads
// the size of every document, and one system call per file would otherwise cost several times
// the walk itself; worker threads take those calls off the walking thread and share them out.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellumor::platform {

class SizeSummer {
 public:
  // workers 0: one per processor, at most four. They start with the first folders queued, so a
  // tree without documents starts none.
  explicit SizeSummer(unsigned workers = 0);
  ~SizeSummer();
  SizeSummer(const SizeSummer&) = delete;
  SizeSummer& operator=(const SizeSummer&) = delete;

  // Queues the files names of folder (links followed; a size that cannot be read counts 0).
  void add(std::string folder, std::vector<std::string> names);
  // Waits for every queued file and returns the sum. No add() after this.
  std::uint64_t total();

 private:
  struct Job {
    std::string folder;
    std::vector<std::string> names;
  };

  void work();
  void finish();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool closed_ = false;
  std::uint64_t sum_ = 0;
  unsigned worker_limit_;
  std::vector<std::thread> workers_;
};

}  // namespace vellumor::platform
