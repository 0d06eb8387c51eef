#include "cli/interrupt_signals.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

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
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  listener_ = std::thread([this] { listen(); });
}

InterruptSignals::~InterruptSignals() {
  stop_.store(true);
  listener_.join();
}

void InterruptSignals::listen() {
  const sigset_t set = watched_signals();
  const timespec poll{0, 100'000'000};
  while (!stop_.load()) {
    siginfo_t info{};
    const int signal_number = sigtimedwait(&set, &info, &poll);
    if (signal_number < 0) continue;
    // SIGTERM asks to stop now: it counts as the second press at once.
    const int before = signal_number == SIGTERM ? count_.exchange(2) : count_.fetch_add(1);
    if (before == 0 && signal_number == SIGINT) {
      if (first_) first_();
    } else if (again_) {
      again_();
    }
  }
}

}  // namespace vellumor::cli
