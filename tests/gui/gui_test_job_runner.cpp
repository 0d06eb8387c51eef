/*
 * Runs real threads through the job runner to check how jobs start, fail, stop and are joined.
 * Closing asks the jobs to stop and waits up to a limit; its answer tells whether they all ended
 * in time. Objects that a job captures are declared before the runner, so they outlive the thread
 * that uses them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui/job_runner.h"
#include "gui_fakes.h"
#include "support/eventually.h"

namespace vellumor::gui {
namespace {

using namespace std::chrono_literals;

void wait_until(const std::function<bool()>& done) { ASSERT_TRUE(vellumor::testing::eventually(done)); }

TEST(JobRunner, CloseStopsTheJobsAndRefusesNewOnes) {
  JobRunner jobs;
  std::atomic<bool> saw_stop{false};
  ASSERT_TRUE(jobs.start("waiting job", [&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    saw_stop = true;
  }));
  EXPECT_TRUE(jobs.close(5s));
  EXPECT_TRUE(saw_stop);
  // The job body fails the test, so a job that started despite the refusal would show as well.
  EXPECT_FALSE(jobs.start("too late", [](std::stop_token) { ADD_FAILURE() << "started after close"; }));
}

TEST(JobRunner, AJobThatIgnoresTheStopIsReportedAndStillJoined) {
  // Both flags live outside the block, because the job still uses them while the runner is being
  // destroyed.
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  {
    testing::LogCapture log;
    JobRunner jobs;
    jobs.start("stubborn job", [&](std::stop_token) {
      while (!release) std::this_thread::sleep_for(1ms);
      finished = true;
    });
    EXPECT_FALSE(jobs.close(20ms));
    EXPECT_TRUE(log.contains("gui.job_runner - WARNING - stubborn job is still running"));
    // This must come before the block ends: the join there would otherwise wait forever for a job
    // that ignores its stop.
    release = true;
  }  // the runner's end joins the job: nothing it uses goes before it has finished
  EXPECT_TRUE(finished);
}

TEST(JobRunner, FailuresAreLoggedAndFinishedJobsLeave) {
  testing::LogCapture log;
  JobRunner jobs;
  jobs.start("failing job", [](std::stop_token) { throw std::runtime_error("no disk"); });
  // The job leaves the count on its own thread, a moment after it throws, hence the wait.
  wait_until([&] { return jobs.running() == 0; });
  EXPECT_EQ(jobs.running(), 0u);
  EXPECT_TRUE(log.contains("gui.job_runner - ERROR - failing job failed: no disk"));
  for (int i = 0; i < 50; ++i) jobs.start("quick job", [](std::stop_token) {});
  EXPECT_TRUE(jobs.close(5s));
}

}  // namespace
}  // namespace vellumor::gui
