/*
 * Starts a worker program on one end of a socket pair, and later reaps it and tells how it ended.
 * The constructor prepares descriptors, signals, process group and environment before the spawn,
 * then keeps only the run's end of the channel. The process is collected once, by wait, by kill or
 * by the destructor; reaped_ records that wait has run, so that no later call signals or waits for
 * a process id the system may have given to another process.
 */
#include "run/worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "run/extraction_worker.h"

extern char** environ;

namespace vellumor::worker {
namespace {

// Signal 9 gives "killed by signal 9 (SIGKILL)". sigabbrev_np returns the name without SIG, or
// null for a number it does not know, and then the number stands alone.
std::string describe(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = sigabbrev_np(signal);
    return "killed by signal " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : "");
  }
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// Owns the two spawn objects, so they are released on the throwing path too; a copy would release
// them twice.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// This process's environment with the entries whose names it does not set.
std::vector<std::string> worker_environment(const std::vector<std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  for (const auto& entry : added) {
    // "LANG=C" gives the name LANG. A variable that is set but empty counts as set and keeps its
    // empty value.
    const std::string name = entry.substr(0, entry.find('='));
    if (!::getenv(name.c_str())) entries.push_back(entry);
  }
  return entries;
}

}  // namespace

WorkerProcess::WorkerProcess(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
  if (command.empty()) throw std::runtime_error("no worker program");
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error(std::string("cannot open a channel to a worker: ") + std::strerror(errno));
  }
  platform::UniqueFd ours(ends[0]);
  platform::UniqueFd theirs(ends[1]);

  SpawnSetup setup;
  // dup2 onto the channel's number clears close-on-exec there and only there.
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), kChannelFd);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // argv and envp hold pointers into command and entries, so both must stay unchanged until
  // posix_spawn has returned.
  std::vector<char*> argv;
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> entries = worker_environment(environment);
  std::vector<char*> envp;
  for (const auto& entry : entries) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  // argv[0] is taken as a path; PATH is not searched. The error comes back as the return value,
  // not in errno.
  const int error = ::posix_spawn(&pid_, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (error != 0) {
    throw std::runtime_error("cannot start an extraction worker (" + command[0] + "): " + std::strerror(error));
  }
  // While the run held a copy of the worker's end, it would never read the end of the channel
  // after the worker died. Only the run's end is made non-blocking below; the worker's end stays
  // blocking.
  theirs.reset();
  ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  channel_ = std::move(ours);
}

WorkerProcess::~WorkerProcess() {
  if (reaped_ || pid_ <= 0) return;
  channel_.reset();
  // An idle worker leaves as soon as it reads the end of its channel; one that is still busy
  // (a stop it did not notice) is not waited for.
  platform::UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (process.is_open()) {
    // The descriptor becomes readable when the process ends, so this waits at most 500 ms and less
    // for a worker that leaves promptly; a signal starts the wait anew.
    pollfd ended{process.get(), POLLIN, 0};
    while (::poll(&ended, 1, 500) < 0 && errno == EINTR) {
    }
  }
  int status = 0;
  // WNOHANG collects a worker that has ended and returns at once for one still running, which is
  // then killed and waited for.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string WorkerProcess::kill() {
  if (reaped_) return "ended";
  ::kill(pid_, SIGKILL);
  return wait();
}

std::string WorkerProcess::wait() {
  if (reaped_) return "ended";
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  // Set even when waitpid failed, since there is then no child left to collect.
  reaped_ = true;
  channel_.reset();
  return done == pid_ ? describe(status) : "ended";
}

}  // namespace vellumor::worker
