#pragma once
// Starting outside programs: always with an argument vector, never through a shell.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor::platform {

// The program could not be started (not found, not executable, bad working folder, ...).
class ProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProcessOptions {
  // The child's working folder; the caller's when absent.
  std::optional<std::filesystem::path> working_directory;
  // Variables set (or replaced) in the child on top of the inherited environment.
  std::map<std::string, std::string> environment;
  // When reached, the child and everything it started are killed. No limit when absent.
  std::optional<std::chrono::milliseconds> time_limit;
  // When it stops, the child and everything it started are killed at once.
  std::stop_token stop;
  // Each captured stream keeps at most this many bytes; the rest is read and dropped so a
  // chatty child never blocks on a full pipe.
  std::size_t output_limit = 16 * 1024 * 1024;
};

struct ProcessResult {
  int exit_code = -1;       // the child's exit status; -1 when a signal ended it
  int signal = 0;           // the signal that ended it; 0 when it exited
  bool timed_out = false;   // killed because the time limit was reached
  bool stopped = false;     // killed because the stop token stopped
  std::string standard_output;
  std::string standard_error;

  bool succeeded() const { return !timed_out && !stopped && signal == 0 && exit_code == 0; }
};

// Runs arguments[0] with the rest as its arguments and waits for it. Standard input is the null
// device; standard output and standard error are captured. A program name without a '/' is
// looked up on PATH. The child runs in a process group of its own, so the time limit ends its
// children too. Throws ProcessError when the program cannot be started.
ProcessResult run_process(const std::vector<std::string>& arguments, const ProcessOptions& options = {});

// Starts the program without waiting for it (editors, folder openers, a relaunched copy).
// Its standard streams go to the null device and it survives the caller's terminal signals. Its
// exit status is collected by a reaper thread that this process owns and joins at exit; the
// program itself is left running. Throws ProcessError when it cannot be started.
void start_detached(const std::vector<std::string>& arguments, const ProcessOptions& options = {});

// The full path of the executable file name on PATH, as the shell would find it; empty entries
// (which would mean the current folder) are ignored. A name containing '/' is checked as is.
std::optional<std::filesystem::path> find_executable(std::string_view name);
// The same over an explicit ':'-separated search path.
std::optional<std::filesystem::path> find_executable(std::string_view name, std::string_view search_path);

}  // namespace vellumor::platform
