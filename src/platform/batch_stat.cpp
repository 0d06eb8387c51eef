/*
 * Reads the sizes of many files in one folder, queueing the requests on an io_uring where one can
 * be set up and calling fstatat for each name otherwise. The queue and its result buffers belong
 * to the object and are reused by each call without a lock, so calls to sizes on one object must
 * not overlap.
 */
#include "platform/batch_stat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <sys/stat.h>

#if defined(__linux__) && __has_include(<liburing.h>)
#include <liburing.h>
// Settles only what is compiled in; the kernel may still refuse a ring at run time, which
// Ring::ready records.
#define VELLUMOR_HAVE_IO_URING 1
#endif

namespace vellumor::platform {
namespace {

// Empty means the size could not be read, which keeps such a file apart from one of zero bytes.
std::optional<std::uint64_t> size_of(int folder_fd, const std::string& name) {
  struct stat info {};
  if (fstatat(folder_fd, name.c_str(), &info, 0) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

#ifdef VELLUMOR_HAVE_IO_URING

struct BatchStat::Ring {
  // Both the queue's length and the number of result buffers, so each request in a batch has a
  // buffer of its own.
  static constexpr unsigned DEPTH = 256;
  // Declared before the ring so that it outlives it: the kernel writes here until queue exit.
  std::vector<struct statx> results = std::vector<struct statx>(DEPTH);
  io_uring ring{};
  bool ready = false;

  Ring() { ready = io_uring_queue_init(DEPTH, &ring, 0) == 0; }
  ~Ring() {
    if (ready) io_uring_queue_exit(&ring);
  }
};

BatchStat::BatchStat() : ring_(std::make_unique<Ring>()) {}
// Defined here because unique_ptr needs the complete Ring to delete it.
BatchStat::~BatchStat() = default;

bool BatchStat::batched() const { return ring_->ready; }

std::vector<std::optional<std::uint64_t>> BatchStat::sizes(int folder_fd, const std::vector<std::string>& names) {
  std::vector<std::optional<std::uint64_t>> out(names.size());
  if (!ring_->ready || names.size() < 2) {
    for (std::size_t i = 0; i < names.size(); ++i) out[i] = size_of(folder_fd, names[i]);
    return out;
  }
  auto& results = ring_->results;
  // 600 names go out as batches of 256, 256 and 88, starting at 0, 256 and 512.
  for (std::size_t start = 0; start < names.size(); start += Ring::DEPTH) {
    const std::size_t count = std::min<std::size_t>(Ring::DEPTH, names.size() - start);
    std::size_t queued = 0;
    for (; queued < count; ++queued) {
      io_uring_sqe* sqe = io_uring_get_sqe(&ring_->ring);
      if (!sqe) break;
      io_uring_prep_statx(sqe, folder_fd, names[start + queued].c_str(), 0, STATX_SIZE, &results[queued]);
      // Completions may arrive in any order, so each carries its slot: slot 5 of the batch
      // starting at 256 fills out[261].
      io_uring_sqe_set_data64(sqe, queued);
    }
    std::vector<bool> answered(queued, false);
    if (io_uring_submit(&ring_->ring) >= 0) {
      for (std::size_t seen = 0; seen < queued; ++seen) {
        io_uring_cqe* cqe = nullptr;
        int waited = 0;
        // A signal can interrupt the wait without anything being wrong with the ring, so it is
        // simply repeated.
        while ((waited = io_uring_wait_cqe(&ring_->ring, &cqe)) == -EINTR) {
        }
        if (waited != 0) {
          ring_->ready = false;  // a ring in an unknown state is not used again
          break;
        }
        const auto index = static_cast<std::size_t>(io_uring_cqe_get_data64(cqe));
        if (index < queued) {
          // Marked even when the request failed: the kernel has answered, the size stays empty,
          // and the name is not asked for again below.
          answered[index] = true;
          if (cqe->res == 0) out[start + index] = results[index].stx_size;
        }
        // Gives the entry back to the kernel, so cqe must not be read after this.
        io_uring_cqe_seen(&ring_->ring, cqe);
      }
    }
    // Anything the ring did not answer (an error on submission, a short batch) is asked directly.
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= queued || !answered[i]) out[start + i] = size_of(folder_fd, names[start + i]);
    }
  }
  return out;
}

#else

// Empty, but still needed to complete the type for the unique_ptr member, which stays null in this
// build.
struct BatchStat::Ring {};
BatchStat::BatchStat() = default;
BatchStat::~BatchStat() = default;
bool BatchStat::batched() const { return false; }

std::vector<std::optional<std::uint64_t>> BatchStat::sizes(int folder_fd, const std::vector<std::string>& names) {
  std::vector<std::optional<std::uint64_t>> out(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) out[i] = size_of(folder_fd, names[i]);
  return out;
}

#endif

}  // namespace vellumor::platform
