/*
 * Receives SIGINT and SIGTERM through a signalfd on a listener thread and turns them into two
 * callbacks. The constructor blocks the signals, opens both descriptors and only then starts the
 * thread; the destructor wakes it through the eventfd, joins it and closes the descriptors.
 * Whatever the callbacks capture must outlive this object.
 */
#include "cli/interrupt_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace vellumor::cli {
namespace {

sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

InterruptSignals::InterruptSignals(std::function<void()> first, std::function<void()> again)
    : first_(std::move(first)), again_(std::move(again)) {
  const sigset_t set = watched_signals();
  // Blocking comes first: an unblocked signal would take its usual action instead of waiting to be
  // read from signal_fd_.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (signal_fd_ < 0 || stop_fd_ < 0) {
    close_descriptors();
    throw std::runtime_error("cannot watch for Ctrl-C");
  }
  listener_ = std::thread([this] { listen(); });
}

InterruptSignals::~InterruptSignals() {
  // Any non-zero value makes the eventfd readable. The join precedes the close, so listen never
  // polls a closed descriptor.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
  listener_.join();
  close_descriptors();
}

void InterruptSignals::close_descriptors() {
  if (signal_fd_ >= 0) ::close(signal_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  signal_fd_ = stop_fd_ = -1;
}

void InterruptSignals::listen() {
  // Sleeps until a signal or the destructor wakes it: the command never waits on a timer here.
  while (true) {
    pollfd watched[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the signal is read, so stopping wins when both are ready.
    if (watched[1].revents != 0) return;
    signalfd_siginfo info{};
    if (::read(signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    const int signal_number = static_cast<int>(info.ssi_signo);
    // SIGTERM asks to stop now: it counts as the second press at once.
    const int before = signal_number == SIGTERM ? count_.exchange(2) : count_.fetch_add(1);
    // Two SIGINTs see 0, then 1: first_, then again_. After a SIGTERM the count is 2, so a later
    // SIGINT also calls again_.
    if (before == 0 && signal_number == SIGINT) {
      if (first_) first_();
    } else if (again_) {
      again_();
    }
  }
}

}  // namespace vellumor::cli
