/*
 * Checks how the window program starts and with which status it ends. The argument parser is
 * tested directly, run_entry with a factory that makes fake platforms, and the built programs as
 * child processes that find no display. Help and version end with 0, refused arguments with 2 and
 * a failed start with 1. The tests also settle where text goes: the main program logs to standard
 * output, the second one to standard error, and neither help nor a refusal makes a platform.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "gui/entry.h"
#include "gui_fakes.h"
#include "platform/process_runner.h"
#include "support/temp_dir.h"

namespace vellumor::gui {
namespace {

using testing::FakePlatform;
using vellumor::testing::TempDir;

// A final newline gives no empty last element: "a\nb\n" becomes two lines. The tests below rely on
// this when they take back() as the last log line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The window program in a setting where no display can be opened.
platform::ProcessResult run_without_display(const std::string& binary, std::vector<std::string> arguments,
                                            const TempDir& home) {
  // The program's own path goes in front as argument zero. The list was taken by value, so the
  // caller's stays as it was.
  arguments.insert(arguments.begin(), binary);
  platform::ProcessOptions options;
  // HOME points into the temporary directory, which keeps the run away from the user's own files.
  // GDK is held to its X11 backend so that it cannot open a window through Wayland on a desktop,
  // and GSettings stays in memory.
  options.environment = {{"HOME", home.path().string()}, {"DISPLAY", ":65000"}, {"GDK_BACKEND", "x11"},
                         {"WAYLAND_DISPLAY", ""}, {"GSETTINGS_BACKEND", "memory"}};
  // Ends a program that did find a display and would otherwise wait in its window for good.
  options.time_limit = std::chrono::seconds(60);
  return platform::run_process(arguments, options);
}

TEST(EntryArguments, Parsing) {
  EXPECT_TRUE(parse_entry_arguments({}).error.empty());
  EXPECT_TRUE(parse_entry_arguments({"--dev"}).dev);
  EXPECT_TRUE(parse_entry_arguments({"-h"}).help);
  EXPECT_TRUE(parse_entry_arguments({"--dev", "--help"}).help);
  // A request for the version is noticed even with an unknown option beside it.
  EXPECT_TRUE(parse_entry_arguments({"--version", "--bogus"}).version);
  // Only the option is named in the message; the plain word x is no unknown option.
  EXPECT_EQ(parse_entry_arguments({"--bogus", "x"}).error, "unrecognized arguments: --bogus");
  // Options have to be written in full: --de is not taken as short for --dev.
  EXPECT_EQ(parse_entry_arguments({"--de"}).error, "unrecognized arguments: --de");
  EXPECT_TRUE(parse_entry_arguments({""}).folders.empty()) << "an empty argument names no folder";

  // A desktop launcher hands over every folder chosen (Exec=vellumor %F).
  const EntryArguments folders = parse_entry_arguments({"/a/Docs", "--dev", "My Docs"});
  EXPECT_TRUE(folders.error.empty());
  EXPECT_TRUE(folders.dev);
  // Folders keep their order, an option may stand between them, and a space inside a name does not
  // split it.
  EXPECT_EQ(folders.folders, (std::vector<std::string>{"/a/Docs", "My Docs"}));
}

TEST(Entry, HelpAndRefusedArgumentsComeBeforeLogging) {
  std::ostringstream out;
  std::ostringstream err;
  // Counts the platforms made; it has to stay 0 through all three calls.
  int made = 0;
  const PlatformFactory factory = [&] {
    ++made;
    return std::make_shared<FakePlatform>();
  };
  EXPECT_EQ(run_entry({"--help"}, factory, out, err), 0);
  EXPECT_NE(out.str().find("Vellumor - Document extraction tool"), std::string::npos);
  EXPECT_NE(out.str().find("Run in development mode (connects to Vite dev server at http://localhost:5173)"),
            std::string::npos);
  EXPECT_EQ(run_entry({"--verbose"}, factory, out, err), 2);
  // Compared as a whole, which also shows that the help call before it wrote nothing to this
  // stream.
  EXPECT_EQ(err.str(),
            "usage: vellumor [-h] [--version] [--dev] [FOLDER]\nvellumor: error: unrecognized arguments: --verbose\n");
  // Drops the help text, so that the version output can be compared exactly.
  out.str("");
  EXPECT_EQ(run_entry({"--version"}, factory, out, err), 0);
  EXPECT_EQ(out.str(), "vellumor 1.0.0\n");
  EXPECT_EQ(made, 0);
}

TEST(Entry, ProgramExitStatuses) {
  TempDir home;
  const auto help = run_without_display(VELLUMOR_WINDOW_BINARY, {"-h"}, home);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.standard_output.starts_with("usage: vellumor"));

  const auto version = run_without_display(VELLUMOR_WINDOW_BINARY, {"--version"}, home);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.standard_output, "vellumor 1.0.0\n") << "no banner, no log";

  const auto refused = run_without_display(VELLUMOR_WINDOW_BINARY, {"--nope"}, home);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.standard_output, "") << "no banner, no log";
  EXPECT_NE(refused.standard_error.find("unrecognized arguments: --nope"), std::string::npos);

  // Without a display the window cannot start: banner, then the error with its trace, status 1.
  const auto failed = run_without_display(VELLUMOR_WINDOW_BINARY, {"--dev"}, home);
  EXPECT_EQ(failed.exit_code, 1);
  const auto lines = lines_of(failed.standard_output);
  // Guards the reads of lines[0] to lines[3] below: three banner lines, the development note, the
  // error and its trace make at least six.
  ASSERT_GE(lines.size(), 6u) << failed.standard_output;
  const std::string rule(60, '=');
  EXPECT_TRUE(lines[0].ends_with(" - main - INFO - " + rule)) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" - main - INFO - Vellumor v1.0.0")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" - main - INFO - " + rule)) << lines[2];
  EXPECT_TRUE(lines[3].ends_with(
      " - main - INFO - Development mode enabled - make sure 'npm run dev' is running in src/gui/web/"))
      << lines[3];
  EXPECT_NE(failed.standard_output.find(" - main - ERROR - Application error: Cannot open the display"),
            std::string::npos)
      << failed.standard_output;
  EXPECT_NE(lines.back().find(" - main - ERROR -   thrown as std::runtime_error: "), std::string::npos) << lines.back();
}

// Unlike the main program, this one prints no banner and leaves standard output empty even when it
// fails.
TEST(Entry, SecondEntryWritesItsFailureToStandardError) {
  TempDir home;
  const auto failed = run_without_display(VELLUMOR_WINDOW_ONLY_BINARY, {}, home);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.standard_output, "");
  EXPECT_NE(failed.standard_error.find(" - gui.webview_app - INFO - Starting Vellumor v1.0.0\n"), std::string::npos)
      << "log lines go to standard error: " << failed.standard_error;
  EXPECT_NE(failed.standard_error.find("  thrown as std::runtime_error: Cannot open the display"), std::string::npos)
      << failed.standard_error;
  EXPECT_EQ(failed.standard_error.find("============"), std::string::npos) << "no banner";
}

TEST(Entry, StartFailureInTheWindowGivesStatusOne) {
  std::ostringstream out;
  std::ostringstream err;
  ::testing::internal::CaptureStdout();
  // The log goes to the process's standard output and not to the out stream passed in, which is
  // why the capture has to begin before this call.
  const int status = run_entry(
      {}, [] {
        auto platform = std::make_shared<FakePlatform>();
        platform->start_failure = "no web view here";
        return platform;
      },
      out, err);
  // Ends the capture before the expectations, so that their failure messages are printed normally.
  const std::string logged = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_NE(logged.find("ERROR - Application error: no web view here\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(" - main - ERROR -   thrown as std::runtime_error: no web view here\n"),
            std::string::npos)
      << logged;
}

}  // namespace
}  // namespace vellumor::gui
