/*
 * Measures queued files on a small pool of threads and adds their sizes into one sum. add() queues
 * a folder and starts one more thread until the limit is reached. work() takes jobs under the
 * mutex but measures them without it, so slow disks do not hold up add(). finish() closes the
 * queue and joins the threads, which makes the sum complete before total() reads it.
 */
#include "platform/size_summer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vellumor::platform {
namespace {

// Resolves each name against one open descriptor, so the folder's path is not looked up again per
// file.
std::uint64_t folder_sum(const std::string& folder, const std::vector<std::string>& names) {
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return 0;
  std::uint64_t sum = 0;
  for (const auto& name : names) {
    struct stat info {};
    if (fstatat(folder_fd, name.c_str(), &info, 0) == 0) sum += static_cast<std::uint64_t>(info.st_size);
  }
  close(folder_fd);
  return sum;
}

}  // namespace

// hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1, and 16
// become 4.
SizeSummer::SizeSummer(unsigned workers)
    : worker_limit_(workers > 0 ? workers : std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) {}

SizeSummer::~SizeSummer() { finish(); }

void SizeSummer::add(std::string folder, std::vector<std::string> names) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(folder), std::move(names)});
  }
  // add() and total() come from the one thread that walks the tree; it alone touches workers_.
  if (workers_.size() < worker_limit_) workers_.emplace_back([this] { work(); });
  ready_.notify_one();
}

std::uint64_t SizeSummer::total() {
  finish();
  std::lock_guard lock(mutex_);
  return sum_;
}

// May run twice, from total() and then the destructor: a thread already joined is no longer
// joinable.
void SizeSummer::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void SizeSummer::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      // Closing alone does not end a worker; the jobs still queued are done first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const std::uint64_t sum = folder_sum(job.folder, job.names);
    std::lock_guard lock(mutex_);
    sum_ += sum;
  }
}

}  // namespace vellumor::platform
