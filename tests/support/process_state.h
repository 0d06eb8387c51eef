#pragma once
// Whether a process the test started (or one that one of its programs started) has ended.

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace vellumor::testing {

// An ended process that its new parent has not collected yet counts as gone.
inline bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] == 'Z';
}

}  // namespace vellumor::testing
