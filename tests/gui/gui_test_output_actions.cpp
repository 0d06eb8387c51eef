/*
 * Checks how the output folder is opened in the file manager or an editor, and how LibreOffice is
 * found. The API takes its program lookup and its two ways of starting programs as replaceable
 * functions, so the tests swap in recorders and compare whole argument lists. A test first sets
 * which tools and bundles exist, then chooses a folder, then makes the call. Choosing a folder
 * changes the working folder of the process until the recorder object ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "gui/vellumor_api.h"
#include "gui_fakes.h"
#include "support/temp_dir.h"

namespace vellumor::gui {
namespace {

using testing::LogCapture;
using vellumor::testing::TempDir;

// An API object whose program lookups and starts are recorded instead of made.
struct Recorded {
  // Declared first so that it is removed last, after the working folder has been moved back out of
  // it.
  TempDir dir;
  VellumorAPI api;
  std::vector<std::vector<std::string>> started;
  std::vector<std::vector<std::string>> ran;
  // Names that the replaced lookup reports as found, each as /tools/<name>; nothing has to exist
  // on disk.
  std::set<std::string> tools_on_path;

  // The functions below capture this, so the object must stay where it was built and not be copied
  // or moved.
  explicit Recorded(const std::string& os) : api(os) {
    api.find_program = [this](std::string_view name) -> std::optional<std::filesystem::path> {
      if (!tools_on_path.contains(std::string(name))) return std::nullopt;
      return std::filesystem::path("/tools") / name;
    };
    api.start_program = [this](const std::vector<std::string>& command) { started.push_back(command); };
    // Kept apart from started, so a test can tell which of the two ways was used. The default
    // result stands for a finished program.
    api.run_program = [this](const std::vector<std::string>& command) {
      ran.push_back(command);
      return platform::ProcessResult{};
    };
    // Bundles are looked for here instead of among the applications really installed on the
    // machine.
    api.applications_folder = dir / "Applications";
  }
  // A chosen folder whose default output folder exists on disk; its name has blanks and quotes.
  // It is chosen by a name relative to the temporary folder, made the working folder, so that
  // Windows path rules (backslashes) still name it on this machine.
  std::string choose_folder_with_output() {
    dir.write("My \"Docs\" 'x'/a.pdf", "x");
    std::filesystem::create_directories(dir / "My \"Docs\" 'x'_extracted");
    // This must come before validate_folder, which gets a relative name.
    working_folder.emplace(dir.path());
    const auto record = api.validate_folder("My \"Docs\" 'x'");
    if (!record) ADD_FAILURE() << "the folder was not accepted";
    // The expected path is built from the path in the record, because the API may have rewritten
    // the name it was given. The _extracted folder made above is the default output folder.
    return record ? (*record)["path"].get<std::string>() + "_extracted" : std::string();
  }

  // Changes the working folder for as long as it lives. The old one is read in the initializer,
  // before the constructor body changes it.
  struct WorkingFolder {
    explicit WorkingFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
      std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
  };
  // The last member, so it is destroyed first and the process has left the temporary folder before
  // that is deleted.
  std::optional<WorkingFolder> working_folder;
};

TEST(OutputActions, NothingHappensWithoutAnOutputFolderOnDisk) {
  Recorded mac("Darwin");
  mac.api.open_output_folder();
  EXPECT_TRUE(mac.ran.empty());
  EXPECT_EQ(mac.api.open_in_editor("cursor"), (Record{{"error", "Output folder does not exist"}}));
  // A chosen folder whose default output folder is not there yet: the same.
  mac.dir.write("Docs/a.pdf", "x");
  // Accepting the folder does not create its output folder, so the answers stay the same as with
  // no folder chosen.
  ASSERT_TRUE(mac.api.validate_folder((mac.dir / "Docs").string()));
  mac.api.open_output_folder();
  EXPECT_TRUE(mac.ran.empty());
  EXPECT_EQ(mac.api.open_in_editor("cursor"), (Record{{"error", "Output folder does not exist"}}));
}

TEST(OutputActions, TheFolderOpenerOfEachSystemGetsThePathAsOneArgument) {
  for (const auto& [os, opener] : std::vector<std::pair<std::string, std::string>>{
           {"Darwin", "open"}, {"Windows", "explorer"}, {"Linux", "xdg-open"}}) {
    SCOPED_TRACE(os);
    Recorded ui(os);
    const std::string output = ui.choose_folder_with_output();
    ui.api.open_output_folder();
    ASSERT_EQ(ui.ran.size(), 1u);
    // The blanks and quotes in the name arrive unchanged inside one argument, so no shell quoting
    // is involved.
    EXPECT_EQ(ui.ran[0], (std::vector<std::string>{opener, output}));
  }
}

TEST(OutputActions, AnOpenerThatCannotStartIsOnlyLogged) {
  LogCapture log;
  Recorded ui("Linux");
  ui.choose_folder_with_output();
  // Replaced only after the folder is chosen; the error has to stay inside open_output_folder, or
  // the test would end with an exception.
  ui.api.run_program = [](const std::vector<std::string>&) -> platform::ProcessResult {
    throw platform::ProcessError("Cannot start xdg-open: No such file or directory");
  };
  ui.api.open_output_folder();
  EXPECT_TRUE(log.contains("WARNING - Failed to open folder: Cannot start xdg-open: No such file or directory"));
}

TEST(OutputActions, EditorsByKeySystemAndWhatIsInstalled) {
  struct Case {
    const char* name;
    std::string os;
    std::string editor;
    std::set<std::string> tools;
    bool bundle;
    std::optional<std::string> error;
    std::vector<std::string> command;  // with FOLDER for the output folder
  };
  // On macOS a tool on the path wins over a bundle, and the bundle is the fallback. Windows looks
  // at the path only, and its message says so. Keys are compared exactly, so Cursor is unknown
  // although cursor exists.
  const std::vector<Case> cases = {
      {"unknown key, case matters", "Darwin", "Cursor", {"cursor"}, true, "Unknown editor: Cursor", {}},
      {"Linux has no editor entries", "Linux", "cursor", {"cursor"}, false, "cursor is not supported on Linux", {}},
      {"macOS tool on the path: the bundle is not asked", "Darwin", "windsurf", {"windsurf"}, true, std::nullopt,
       {"/tools/windsurf", "--new-window", "FOLDER"}},
      {"macOS bundle only", "Darwin", "antigravity", {}, true, std::nullopt,
       {"open", "-n", "-a", "BUNDLE/Antigravity.app", "FOLDER"}},
      {"macOS neither", "Darwin", "cursor", {}, false, "Cursor is not installed", {}},
      {"Windows tool found", "Windows", "cursor", {"cursor"}, false, std::nullopt,
       {"/tools/cursor", "--new-window", "FOLDER"}},
      {"Windows tool missing", "Windows", "windsurf", {}, false, "Windsurf is not installed or not in PATH", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded ui(c.os);
    ui.tools_on_path = c.tools;
    if (c.bundle) {
      // All three bundles are made, so the command must name the one that belongs to the key.
      for (const char* app : {"Cursor.app", "Windsurf.app", "Antigravity.app"}) {
        std::filesystem::create_directories(ui.dir / "Applications" / app);
      }
    }
    const std::string output = ui.choose_folder_with_output();
    const auto answer = ui.api.open_in_editor(c.editor);
    if (c.error) {
      EXPECT_EQ(answer, (Record{{"error", *c.error}}));
      // A refused request must not start a program before it reports the error.
      EXPECT_TRUE(ui.started.empty());
      continue;
    }
    EXPECT_EQ(answer, std::nullopt);
    std::vector<std::string> expected = c.command;
    for (auto& argument : expected) {
      if (argument == "FOLDER") argument = output;
      // Skips the six letters of BUNDLE: BUNDLE/Antigravity.app keeps /Antigravity.app, which
      // follows the temporary Applications folder.
      if (argument.starts_with("BUNDLE")) argument = (ui.dir / "Applications").string() + argument.substr(6);
    }
    ASSERT_EQ(ui.started.size(), 1u);
    EXPECT_EQ(ui.started[0], expected);
  }
}

TEST(OutputActions, AnEditorThatCannotStartIsReportedAndLogged) {
  LogCapture log;
  Recorded ui("Darwin");
  ui.tools_on_path = {"cursor"};
  ui.choose_folder_with_output();
  ui.api.start_program = [](const std::vector<std::string>&) {
    throw platform::ProcessError("Cannot start /tools/cursor: Permission denied");
  };
  EXPECT_EQ(ui.api.open_in_editor("cursor"), (Record{{"error", "Cannot start /tools/cursor: Permission denied"}}));
  EXPECT_TRUE(log.contains("WARNING - Failed to open in cursor: Cannot start /tools/cursor: Permission denied"));
}

TEST(OutputActions, LibreOfficeIsLookedForAnewOnEveryCall) {
  TempDir dir;
  const char* saved = std::getenv("PATH");
  // Copied into a string, since the pointer from getenv may not survive the setenv below.
  const std::string old_path = saved ? saved : "";
  ::setenv("PATH", (dir / "bin").c_str(), 1);
  VellumorAPI api("Linux");
  // The bin folder does not exist yet, and it is the only entry in PATH.
  EXPECT_FALSE(api.check_libreoffice_available());
  dir.write("bin/soffice", "#!/bin/sh\n");
  // The file needs its execute permission to count as a program. The same API object is asked
  // again, so a remembered first answer would fail here.
  std::filesystem::permissions(dir / "bin/soffice", std::filesystem::perms::owner_all);
  EXPECT_TRUE(api.check_libreoffice_available());
  ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace vellumor::gui
