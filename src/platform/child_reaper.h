#pragma once
// Collects the exit status of programs started without waiting for them, so that none stays a
// zombie. One owned thread sleeps on the children's process descriptors; it is joined when the
// process ends, and children still running then are left to run on.

#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace vellumor::platform {

class ChildReaper {
 public:
  static ChildReaper& instance();

  ChildReaper();
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes over waiting for pid, a child of this process.
  void adopt(pid_t pid);
  // Children adopted and not yet collected.
  std::size_t pending() const;

 private:
  struct Child {
    pid_t pid;
    UniqueFd descriptor;
  };

  void reap_loop();
  void wake() const;

  mutable std::mutex mutex_;
  std::vector<Child> children_;
  bool stopping_ = false;
  UniqueFd wake_fd_;
  std::thread thread_;
};

}  // namespace vellumor::platform
