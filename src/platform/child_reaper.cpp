#include "platform/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>

namespace vellumor::platform {
namespace {

// Called through syscall: this C library's header declares the wrapper without C linkage.
int open_process_descriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

ChildReaper& ChildReaper::instance() {
  static ChildReaper reaper;
  return reaper;
}

ChildReaper::ChildReaper() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this] { reap_loop(); });
}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
}

void ChildReaper::adopt(pid_t pid) {
  UniqueFd descriptor(open_process_descriptor(pid));
  if (!descriptor.is_open()) {
    // Without a descriptor (a kernel that has none) the status is collected at once if the child
    // has already ended, which is the case for quick openers; otherwise it waits for our exit.
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    children_.push_back({pid, std::move(descriptor)});
  }
  wake();
}

std::size_t ChildReaper::pending() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

void ChildReaper::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_.get(), &one, sizeof one);
}

void ChildReaper::reap_loop() {
  std::vector<pollfd> watched;
  while (true) {
    watched.clear();
    watched.push_back({wake_fd_.get(), POLLIN, 0});
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      for (const auto& child : children_) watched.push_back({child.descriptor.get(), POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
    if (watched[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_fd_.get(), &count, sizeof count);
    }
    std::lock_guard lock(mutex_);
    std::erase_if(children_, [](const Child& child) {
      int status = 0;
      const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
      return done == child.pid || (done < 0 && errno == ECHILD);
    });
  }
}

}  // namespace vellumor::platform
