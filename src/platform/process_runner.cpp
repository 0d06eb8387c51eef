#include "platform/process_runner.h"

#include "platform/child_reaper.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

extern char** environ;

namespace vellumor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait loop looks at the child while its pipes are quiet, where the system cannot
// tell of the child's end through a descriptor (a kernel before 5.3).
constexpr std::chrono::milliseconds kPollTick{10};

std::string system_reason(int error_number) { return std::strerror(error_number); }

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Close-on-exec on both ends, so children started by other threads never inherit them; the
// file actions below hand the write end to this child alone. Our end never blocks.
Pipe make_output_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw ProcessError("Cannot create a pipe: " + system_reason(errno));
  Pipe result{UniqueFd(fds[0]), UniqueFd(fds[1])};
  const int flags = ::fcntl(fds[0], F_GETFL);
  ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
  return result;
}

class SpawnFileActions {
 public:
  SpawnFileActions() {
    if (const int error = ::posix_spawn_file_actions_init(&actions_); error != 0) {
      throw ProcessError("Cannot prepare a process: " + system_reason(error));
    }
  }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  void open_null(int target, int mode) { check(::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", mode, 0)); }
  void duplicate(int fd, int target) { check(::posix_spawn_file_actions_adddup2(&actions_, fd, target)); }
  void change_directory(const std::filesystem::path& folder) {
    check(::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  static void check(int error) {
    if (error != 0) throw ProcessError("Cannot prepare a process: " + system_reason(error));
  }
  posix_spawn_file_actions_t actions_;
};

// A process group of its own (so a time limit reaches the grandchildren too, and a Ctrl-C in
// our terminal does not), no blocked signals and default handlers for all of them.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) {
      throw ProcessError("Cannot prepare a process: " + system_reason(error));
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setpgroup(&attributes_, 0);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    ::posix_spawnattr_setflags(&attributes_,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The inherited environment with the caller's additions replacing variables of the same name.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& additions) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    if (!additions.contains(std::string(name))) entries.emplace_back(text);
  }
  for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> c_string_array(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::filesystem::path resolve_program(const std::string& name) {
  if (name.empty()) throw ProcessError("Cannot start a program without a name");
  if (name.find('/') != std::string::npos) return name;
  if (auto found = find_executable(name)) return *found;
  throw ProcessError("Program not found: " + name);
}

// Starts the child with stdin on the null device; stdout and stderr go to the given
// descriptors, or to the null device when they are -1.
pid_t spawn(const std::vector<std::string>& arguments, const ProcessOptions& options, int output_fd,
            int error_fd) {
  if (arguments.empty()) throw ProcessError("Cannot start a program without a name");
  const auto program = resolve_program(arguments.front());
  if (options.working_directory) {
    std::error_code error;
    if (!std::filesystem::is_directory(*options.working_directory, error)) {
      throw ProcessError("Cannot start " + arguments.front() + ": working folder " +
                         options.working_directory->string() + " does not exist");
    }
  }

  SpawnFileActions actions;
  actions.open_null(STDIN_FILENO, O_RDONLY);
  if (output_fd >= 0) actions.duplicate(output_fd, STDOUT_FILENO); else actions.open_null(STDOUT_FILENO, O_WRONLY);
  if (error_fd >= 0) actions.duplicate(error_fd, STDERR_FILENO); else actions.open_null(STDERR_FILENO, O_WRONLY);
  if (options.working_directory) actions.change_directory(*options.working_directory);
  SpawnAttributes attributes;

  auto argument_texts = arguments;
  auto environment_texts = child_environment(options.environment);
  auto argv = c_string_array(argument_texts);
  auto envp = c_string_array(environment_texts);

  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
      error != 0) {
    throw ProcessError("Cannot start " + arguments.front() + ": " + system_reason(error));
  }
  return pid;
}

// Owns a started child until it has been reaped; if the caller unwinds early the child's whole
// group is killed rather than left running unobserved.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() {
    if (!reaped_) {
      kill_group();
      wait_blocking();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool reaped() const { return reaped_; }
  int status() const { return status_; }

  bool try_wait() {
    if (reaped_) return true;
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) reaped_ = true;
    return reaped_;
  }
  void wait_blocking() {
    while (!reaped_) {
      const pid_t done = ::waitpid(pid_, &status_, 0);
      if (done == pid_ || (done < 0 && errno != EINTR)) reaped_ = true;
    }
  }
  // The group id is the child's pid; it stays valid while the child is unreaped.
  void kill_group() const { ::kill(-pid_, SIGKILL); }
  // A descriptor that becomes readable when the child ends; closed when none can be had.
  UniqueFd end_descriptor() const { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0))); }

 private:
  pid_t pid_;
  int status_ = 0;
  bool reaped_ = false;
};

class CapturedStream {
 public:
  CapturedStream(UniqueFd fd, std::size_t limit) : fd_(std::move(fd)), limit_(limit) {}

  bool is_open() const { return fd_.is_open(); }
  int fd() const { return fd_.get(); }
  std::string take() { return std::move(text_); }

  // Reads everything available now; closes at end of file.
  void read_available() {
    char buffer[65536];
    while (fd_.is_open()) {
      const ssize_t count = ::read(fd_.get(), buffer, sizeof buffer);
      if (count > 0) {
        const auto room = limit_ - std::min(limit_, text_.size());
        text_.append(buffer, std::min(room, static_cast<std::size_t>(count)));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        fd_.reset();
      } else if (errno != EINTR) {
        return;
      }
    }
  }

 private:
  UniqueFd fd_;
  std::size_t limit_;
  std::string text_;
};

// Waits until the child writes, ends or is stopped, or for wait (none: no limit).
void wait_for_child(CapturedStream& output, CapturedStream& error, const UniqueFd& child_end, const UniqueFd& stop,
                    std::optional<std::chrono::milliseconds> wait) {
  pollfd fds[4];
  nfds_t count = 0;
  for (auto* stream : {&output, &error}) {
    if (stream->is_open()) fds[count++] = pollfd{stream->fd(), POLLIN, 0};
  }
  for (const auto* descriptor : {&child_end, &stop}) {
    if (descriptor->is_open()) fds[count++] = pollfd{descriptor->get(), POLLIN, 0};
  }
  ::poll(fds, count, wait ? static_cast<int>(wait->count()) : -1);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  auto output_pipe = make_output_pipe();
  auto error_pipe = make_output_pipe();
  ChildProcess child(spawn(arguments, options, output_pipe.write_end.get(), error_pipe.write_end.get()));
  output_pipe.write_end.reset();
  error_pipe.write_end.reset();

  CapturedStream output(std::move(output_pipe.read_end), options.output_limit);
  CapturedStream error(std::move(error_pipe.read_end), options.output_limit);
  ProcessResult result;
  std::optional<Clock::time_point> deadline;
  if (options.time_limit) deadline = Clock::now() + *options.time_limit;

  // The child's end, not the pipes' end of file, finishes the run: a background grandchild may
  // keep the pipes open long after the program itself is done. The wait wakes on output, on the
  // child's end and on a stop; only without a descriptor for the child's end does it look again
  // every tick.
  const UniqueFd child_end = child.end_descriptor();
  const UniqueFd stop_raised(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const std::stop_callback wake_on_stop(options.stop, [&stop_raised] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_raised.get(), &one, sizeof one);
  });
  while (!child.try_wait()) {
    if (options.stop.stop_requested()) {
      result.stopped = true;
      child.kill_group();
      child.wait_blocking();
      break;
    }
    std::optional<std::chrono::milliseconds> wait;
    if (!child_end.is_open() || !stop_raised.is_open()) wait = kPollTick;
    if (deadline) {
      const auto now = Clock::now();
      if (now >= *deadline) {
        result.timed_out = true;
        child.kill_group();
        child.wait_blocking();
        break;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
      wait = wait ? std::min(*wait, left) : left;
    }
    wait_for_child(output, error, child_end, stop_raised, wait);
    output.read_available();
    error.read_available();
  }
  output.read_available();
  error.read_available();

  const int status = child.status();
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.standard_output = output.take();
  result.standard_error = error.take();
  return result;
}

void start_detached(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  const pid_t pid = spawn(arguments, options, -1, -1);
  // Someone has to collect the exit status, or the child stays a zombie for our lifetime.
  ChildReaper::instance().adopt(pid);
}

std::optional<std::filesystem::path> find_executable(std::string_view name) {
  const char* search_path = std::getenv("PATH");
  return find_executable(name, search_path ? search_path : "");
}

std::optional<std::filesystem::path> find_executable(std::string_view name, std::string_view search_path) {
  auto is_executable_file = [](const std::filesystem::path& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    const std::filesystem::path candidate(name);
    if (is_executable_file(candidate)) return candidate;
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start <= search_path.size()) {
    auto end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    const auto folder = search_path.substr(start, end - start);
    if (!folder.empty()) {
      const auto candidate = std::filesystem::path(folder) / name;
      if (is_executable_file(candidate)) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(candidate, error);
        return error ? candidate : absolute;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace vellumor::platform
