#pragma once
// Waits in tests for something another thread does, with a limit: a test that waits by hand
// either hangs when the thing never happens or goes on as if it had.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vellumor::testing {

// Success once condition() holds, looked at every millisecond; failure when limit passes first.
template <typename Condition>
::testing::AssertionResult eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "still not so after " << limit.count() << " ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vellumor::testing
