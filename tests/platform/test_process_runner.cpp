/*
 * Runs real shell scripts to check process launching, output capture, time limits, stop requests,
 * detached starts and the search for executables. Scripts are written to a temporary folder by
 * write_script. Tests about descendants have the script write a process id to a file, which
 * read_pid waits for and process_gone then follows. Time bounds are set well below the scripts'
 * sleep times, so a runner that waited for the sleep to finish would fail the check.
 */
#include "platform/process_runner.h"

#include "platform/child_reaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Writes a shell script and gives its owner the execute right, without which it could not be
// started by path.
std::filesystem::path write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir.write(name, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

bool process_gone(pid_t pid) {
  // A killed orphan may linger briefly as a zombie before init collects it; that counts as gone.
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled. With 200
    // attempts 10 ms apart, the wait lasts about two seconds at most.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, command, state;
    // The line begins with the id, the name in brackets and the state, as in "123 (sleep) Z".
    // Reading by whitespace needs a name without spaces, which holds for the sleep processes used
    // here.
    if (stat >> pid_field >> command >> state && state == "Z") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

pid_t read_pid(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto text = testing::read_file(file);
    // The shell creates the file before echo fills it, so an empty or partial text is possible.
    // The final newline shows that the number is complete.
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(10ms);
  }
  // Records the failure without leaving the function, so the caller still gets -1 and must check
  // it before using it as a process id.
  ADD_FAILURE() << "no pid written to " << file;
  return -1;
}

TEST(ProcessRunner, CapturesBothStreamsAndTheExitStatus) {
  TempDir dir;
  struct Case {
    const char* body;
    int exit_code;
    const char* output;
    const char* error;
  } cases[] = {
      {"echo out; echo err >&2; exit 0\n", 0, "out\n", "err\n"},
      {"printf 'half'; printf 'broken' >&2; exit 3\n", 3, "half", "broken"},
      {"exit 0\n", 0, "", ""},
  };
  for (const auto& test_case : cases) {
    const auto script = write_script(dir, "program", test_case.body);
    const auto result = run_process({script.string()});
    EXPECT_EQ(result.exit_code, test_case.exit_code) << test_case.body;
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.standard_output, test_case.output);
    EXPECT_EQ(result.standard_error, test_case.error);
    EXPECT_EQ(result.succeeded(), test_case.exit_code == 0);
  }
}

TEST(ProcessRunner, PassesArgumentsUnchangedWithoutAShell) {
  TempDir dir;
  const auto script = write_script(dir, "echo args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  // A shell would expand $HOME and *, split "a;b" and drop the empty argument. Each must come out
  // in its own brackets, and the script's own path contains a space as well.
  const auto result = run_process({script.string(), "two words", "", "$HOME", "*", "a;b", "'q\"", "-x"});
  EXPECT_EQ(result.standard_output, "[two words]\n[]\n[$HOME]\n[*]\n[a;b]\n['q\"]\n[-x]\n");
}

TEST(ProcessRunner, ReportsTheSignalThatEndedTheChild) {
  TempDir dir;
  // $$ is the script's own process id, so the shell ends itself by a signal and leaves no exit
  // status; the result then holds -1 as its exit code.
  const auto script = write_script(dir, "suicide", "kill -TERM $$\nsleep 5\n");
  const auto result = run_process({script.string()});
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunner, CapturesOutputLargerThanAPipeBufferAndCapsIt) {
  TempDir dir;
  // Standard error fills first: a runner that reads standard output to its end before looking
  // at standard error would deadlock here.
  const auto script =
      write_script(dir, "chatty", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero\n");
  auto result = run_process({script.string()});
  EXPECT_EQ(result.standard_output.size(), 1000000u);
  EXPECT_EQ(result.standard_error.size(), 1000000u);

  ProcessOptions capped;
  capped.output_limit = 4096;
  result = run_process({script.string()}, capped);
  // Success here shows that the runner keeps draining the pipes beyond the limit. If it stopped
  // reading at 4096 bytes, the script would block on a full pipe or be ended by a broken one.
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.standard_output.size(), 4096u);
  EXPECT_EQ(result.standard_error.size(), 4096u);
}

TEST(ProcessRunner, TimeLimitKillsTheChildAndItsChildren) {
  TempDir dir;
  const auto pid_file = dir / "grandchild.pid";
  // $! is the id of the background sleep, a grandchild of this test. Killing just the shell would
  // leave it running for a minute.
  const auto script = write_script(dir, "hang", "sleep 60 &\necho $! > '" + pid_file.string() + "'\nsleep 60\n");
  ProcessOptions options;
  options.time_limit = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const auto result = run_process({script.string()}, options);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_FALSE(result.succeeded());
  // A generous bound for slow machines that is still far below the 60 seconds the script would
  // take by itself.
  EXPECT_LT(elapsed, 10s);
  const pid_t grandchild = read_pid(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(process_gone(grandchild));
}

TEST(ProcessRunner, AStopKillsTheChildAndItsChildrenAtOnce) {
  TempDir dir;
  const auto pid_file = dir / "grandchild.pid";
  const auto script = write_script(dir, "hang", "sleep 60 &\necho $! > '" + pid_file.string() + "'\nsleep 60\n");
  std::stop_source user;
  ProcessOptions options;
  options.stop = user.get_token();
  std::thread stopper([&] {
    // Waiting for the id ensures that the grandchild exists before the stop is requested;
    // otherwise the test might stop the script too early to prove anything about its children.
    read_pid(pid_file);
    user.request_stop();
  });
  const auto result = run_process({script.string()}, options);
  // The thread refers to local variables of this test, so it must be joined before they go out of
  // scope.
  stopper.join();
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.timed_out);
  EXPECT_FALSE(result.succeeded());
  EXPECT_TRUE(process_gone(read_pid(pid_file)));
}

TEST(ProcessRunner, ReturnsWhenTheProgramEndsEvenIfABackgroundChildHoldsItsOutput) {
  TempDir dir;
  const auto pid_file = dir / "background.pid";
  const auto script =
      write_script(dir, "launcher", "sleep 60 &\necho $! > '" + pid_file.string() + "'\necho launched\n");
  const auto started = std::chrono::steady_clock::now();
  const auto result = run_process({script.string()});
  // The background sleep inherits the output pipe and keeps it open, so a runner that waited for
  // end of file would take 60 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "launched\n");
  const pid_t background = read_pid(pid_file);
  // The sleep is meant to survive run_process, so the test ends it itself. The guard matters: kill
  // with -1, the value read_pid returns on failure, would signal every process the user may
  // signal.
  if (background > 0) ::kill(background, SIGKILL);
}

TEST(ProcessRunner, UsesTheWorkingFolderAndEnvironmentAdditions) {
  TempDir dir;
  std::filesystem::create_directory(dir / "work place");
  // ${PATH:+has path} prints its text only if PATH is set and not empty, which shows that the
  // added variable joins the inherited environment instead of replacing it.
  const auto script = write_script(dir, "show", "pwd; echo \"$VELLUMOR_TEST_VALUE\"; echo \"${PATH:+has path}\"\n");
  ProcessOptions options;
  options.working_directory = dir / "work place";
  options.environment["VELLUMOR_TEST_VALUE"] = "a b=c";
  const auto result = run_process({script.string()}, options);
  // The temporary folder may be reached through a symbolic link, while pwd can print the resolved
  // path, so the expected path is resolved too.
  const auto real_folder = std::filesystem::canonical(dir / "work place").string();
  EXPECT_EQ(result.standard_output, real_folder + "\na b=c\nhas path\n");
}

TEST(ProcessRunner, ThrowsWhenTheProgramCannotBeStarted) {
  TempDir dir;
  const auto not_executable = dir.write("plain.sh", "#!/bin/sh\necho hi\n");
  ProcessOptions missing_folder;
  missing_folder.working_directory = dir / "nowhere";
  const auto script = write_script(dir, "ok", "exit 0\n");

  // In turn: an empty command, a name not on PATH, a missing path, a file without the execute
  // right, and a good program with a missing working folder. All must surface in the caller as
  // ProcessError, not as an exit code of the child.
  EXPECT_THROW(run_process({}), ProcessError);
  EXPECT_THROW(run_process({"vellumor-no-such-program-anywhere"}), ProcessError);
  EXPECT_THROW(run_process({(dir / "missing").string()}), ProcessError);
  EXPECT_THROW(run_process({not_executable.string()}), ProcessError);
  EXPECT_THROW(run_process({script.string()}, missing_folder), ProcessError);
  EXPECT_THROW(start_detached({"vellumor-no-such-program-anywhere"}), ProcessError);
  try {
    run_process({"vellumor-no-such-program-anywhere"});
  } catch (const ProcessError& error) {
    EXPECT_STREQ(error.what(), "Program not found: vellumor-no-such-program-anywhere");
  }
}

TEST(ProcessRunner, LooksUpBareNamesOnPath) {
  const auto result = run_process({"sh", "-c", "echo found"});
  EXPECT_EQ(result.standard_output, "found\n");
}

TEST(ProcessRunner, StartDetachedDoesNotWait) {
  TempDir dir;
  const auto marker = dir / "ran";
  const auto script = write_script(dir, "slow", "echo started > '" + marker.string() + "'\nsleep 2\n");
  const auto started = std::chrono::steady_clock::now();
  start_detached({script.string()});
  // The script sleeps for two seconds, so returning within one shows that the call did not wait
  // for its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // The marker appears at some point after the start, so it is polled for up to about three
  // seconds.
  for (int attempt = 0; attempt < 300 && !std::filesystem::exists(marker); ++attempt) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(ChildReaper, DetachedProgramsAreCollectedOnceTheyEnd) {
  TempDir dir;
  const auto script = write_script(dir, "quick", "exit 3\n");
  for (int i = 0; i < 3; ++i) start_detached({script.string()});
  for (int attempt = 0; attempt < 300 && ChildReaper::instance().pending() > 0; ++attempt) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(ChildReaper::instance().pending(), 0u);
  // Nothing of ours is left as a zombie.
  int status = 0;
  // waitpid returns a positive id only if it finds an ended child to collect. 0 means that
  // children exist but none has ended, and -1 that there are none; both are fine.
  EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
}

TEST(FindExecutable, SearchesThePathInOrderForExecutableFiles) {
  TempDir dir;
  write_script(dir, "first/tool", "exit 0\n");
  write_script(dir, "second/tool", "exit 0\n");
  write_script(dir, "second/other", "exit 0\n");
  dir.write("plain/other", "not executable");
  // Folders normally carry the execute bit too, so a look-up that tested this right alone would
  // wrongly accept this one.
  std::filesystem::create_directories(dir / "folder/other");
  const auto first = (dir / "first").string();
  const auto second = (dir / "second").string();
  const auto plain = (dir / "plain").string();
  const auto folder = (dir / "folder").string();

  EXPECT_EQ(find_executable("tool", first + ":" + second), dir / "first/tool");
  EXPECT_EQ(find_executable("tool", second + ":" + first), dir / "second/tool");
  // Non-executable files and folders of the same name are passed over.
  EXPECT_EQ(find_executable("other", plain + ":" + folder + ":" + second), dir / "second/other");
  EXPECT_EQ(find_executable("missing", first + ":" + second), std::nullopt);
  EXPECT_EQ(find_executable("tool", ""), std::nullopt);
  EXPECT_EQ(find_executable("", first), std::nullopt);
}

TEST(FindExecutable, IgnoresEmptyEntriesAndChecksPathsAsGiven) {
  TempDir dir;
  const auto tool = write_script(dir, "tool", "exit 0\n");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // An empty entry would mean the current folder: a planted program there must not win.
  const auto from_empty_entries = find_executable("tool", "::");
  // The working folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder is removed.
  std::filesystem::current_path(previous);
  EXPECT_EQ(from_empty_entries, std::nullopt);

  // A name containing a slash is taken as a path, so it is found even with an empty search list.
  EXPECT_EQ(find_executable(tool.string(), ""), tool);
  EXPECT_EQ(find_executable((dir / "absent").string(), ""), std::nullopt);
}

}  // namespace
}  // namespace vellumor::platform
