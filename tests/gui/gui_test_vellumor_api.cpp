/*
 * Runs VellumorAPI, the bridge between page and program, against a FakeWindow that records
 * scripts, dialogs and window actions. Calls to the page are checked as script text, while calls
 * from the page turn a path into a folder record and change the stored input folder, output folder
 * and scanner. On Windows the window is looked up by its position in a platform list, elsewhere
 * the object itself is kept. LogCapture shows which failures are reported, since most refused
 * input ends in an empty result and not in an exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gui/vellumor_api.h"
#include "gui_fakes.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace vellumor::gui {
namespace {

using testing::FakeWindow;
using testing::LogCapture;
using vellumor::testing::TempDir;

TEST(VellumorApiBridge, PageCallsEncodeTheirArguments) {
  VellumorAPI api("Linux");
  auto window = std::make_shared<FakeWindow>();
  api.set_window(window);
  api._call_js("updateProgress", 3, 10);
  api._call_js("showCancelled");
  api._call_js("updateCurrentFile", std::string("a \"b\"\\c\n\xc3\xa4.pdf"));
  api._call_js("showComplete", Record{{"list", Record::array({1, 1.5, true})}, {"none", nullptr}});
  EXPECT_EQ(window->evaluated(), (std::vector<std::string>{
                                     "updateProgress(3, 10)",
                                     "showCancelled()",
                                     R"(updateCurrentFile("a \"b\"\\c\n\u00e4.pdf"))",
                                     R"(showComplete({"list": [1, 1.5, true], "none": null}))",
                                 }));
}

// Without a window, page calls and window actions do nothing and the dialogs return nullopt, so
// callers need no check of their own.
TEST(VellumorApiBridge, WithoutAWindowNothingHappensAndNothingIsLogged) {
  LogCapture log;
  VellumorAPI api("Linux");
  api._call_js("showError", std::string("x"));
  api.minimize_window();
  api.toggle_fullscreen();
  api.close_window();
  EXPECT_EQ(api.select_folder(), std::nullopt);
  EXPECT_EQ(api.browse_output_folder(), std::nullopt);
  EXPECT_EQ(log.text(), "");
}

// A failing evaluation must not escape from _call_js. Known bridge and recursion noise is
// swallowed silently, and other messages give one kind of warning.
TEST(VellumorApiBridge, FailingEvaluations) {
  struct Case {
    std::string script_error;
    std::string other_error;
    bool logged;
  };
  const Case cases[] = {
      {"Error in CoreWebView2 bridge", "", false},
      {"RangeError: Maximum call stack size exceeded (too much RECURSION)", "", false},
      {"TypeError: showError is not a function", "", true},
      {"", "the window has been destroyed", true},
  };
  for (const auto& c : cases) {
    LogCapture log;
    VellumorAPI api("Linux");
    auto window = std::make_shared<FakeWindow>();
    window->evaluation_failure = c.script_error;
    window->other_failure = c.other_error;
    api.set_window(window);
    api._call_js("showError", std::string("x"));
    // Each row fills just one of the two error fields, so the expected message is the one that is
    // not empty.
    const std::string message = c.script_error.empty() ? c.other_error : c.script_error;
    EXPECT_EQ(log.contains("WARNING - Failed to call JS: " + message), c.logged) << message;
    if (!c.logged) {
      EXPECT_EQ(log.text(), "") << message;
    }
  }
}

TEST(VellumorApiWindows, WindowIsFoundByItsPositionInThePlatformList) {
  auto first = std::make_shared<FakeWindow>();
  auto ours = std::make_shared<FakeWindow>();
  std::vector<WindowPtr> open = {first, ours};
  bool list_fails = false;
  // The lambda captures by reference, so later changes to open and list_fails reach the api
  // without a new set_window.
  VellumorAPI api("Windows", [&] {
    if (list_fails) throw std::runtime_error("list unavailable");
    return open;
  });
  api.set_window(ours);
  // Positions count from zero: in {first, ours} the window is number 1, and that number is what
  // later lookups use.
  EXPECT_EQ(api.window_id(), 1);
  EXPECT_EQ(api._get_window(), ours);

  // The platform's list changes: the stored position decides.
  auto replacement = std::make_shared<FakeWindow>();
  open = {first, replacement};
  EXPECT_EQ(api._get_window(), replacement);

  // A position at or past the end yields the window field, which is empty on this path.
  open = {first};
  EXPECT_EQ(api._get_window(), nullptr);
  api._call_js("showCancelled");
  // The lost window must not be replaced by another open one, so the script may not land in first.
  EXPECT_TRUE(first->evaluated().empty());

  // A list that fails after the position was stored gives no window, and the exception stays
  // inside _get_window.
  list_fails = true;
  EXPECT_EQ(api._get_window(), nullptr);
}

// If the list cannot be read while the window is being set, there is no position to store. The
// window object is kept instead and lookups return it directly.
TEST(VellumorApiWindows, UnreadableListKeepsTheWindowItself) {
  LogCapture log;
  auto ours = std::make_shared<FakeWindow>();
  VellumorAPI failing("Windows", []() -> std::vector<WindowPtr> { throw std::runtime_error("no list"); });
  failing.set_window(ours);
  EXPECT_EQ(failing.window_id(), std::nullopt);
  EXPECT_EQ(failing._get_window(), ours);
  EXPECT_TRUE(log.contains("WARNING - Cannot read the list of windows: no list"));

  // On a platform other than Windows no position is stored, and the empty list does not hide the
  // window.
  VellumorAPI elsewhere("Darwin", [] { return std::vector<WindowPtr>{}; });
  elsewhere.set_window(ours);
  EXPECT_EQ(elsewhere.window_id(), std::nullopt);
  EXPECT_EQ(elsewhere._get_window(), ours);
  EXPECT_EQ(elsewhere.get_platform(), "Darwin");
}

TEST(VellumorApiWindowControls, ForwardToTheWindowAndCloseLater) {
  VellumorAPI api("Linux");
  auto window = std::make_shared<FakeWindow>();
  api.set_window(window);
  api.minimize_window();
  api.toggle_fullscreen();
  EXPECT_EQ(window->minimized, 1);
  EXPECT_EQ(window->fullscreen_toggles, 1);

  // The delay leaves room to see that close_window returns first: destroyed is still 0 right after
  // the call and reaches 1 later, which is why the last check polls.
  api.close_delay = std::chrono::milliseconds(200);
  api.close_window();
  EXPECT_EQ(window->destroyed, 0) << "close_window must return before the window goes";
  EXPECT_TRUE(vellumor::testing::eventually([&] { return window->destroyed == 1; }));
}

// Gives each test a fresh folder tree and an api that already has its window. Docs holds two
// supported files and one text file, and Empty holds only a file that does not count. The members
// are initialised before the constructor body runs, so the body may use all three.
class VellumorApiFolders : public ::testing::Test {
 protected:
  VellumorApiFolders() {
    dir.write("Docs/report.pdf");
    dir.write("Docs/deck.pptx");
    dir.write("Docs/notes.txt");
    dir.write("My Docs/a.docx");
    dir.write("Empty/readme.md");
    dir.write(".hidden");
    api.set_window(window);
  }
  std::string at(const std::string& relative) const { return (dir / relative).string(); }

  TempDir dir;
  VellumorAPI api{"Linux"};
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
};

TEST_F(VellumorApiFolders, FolderRecordAndState) {
  // The trailing slashes must be gone from the stored path, or the "_extracted" suffix of the
  // output folder would land behind them.
  const auto record = api.validate_folder(at("Docs") + "//");
  ASSERT_TRUE(record);
  std::vector<std::string> keys;
  // The keys are compared as a list, so their order is part of what is checked.
  for (const auto& [key, value] : record->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "parent_path", "sibling_names", "file_count", "file_types",
                                            "other_files", "formats_on_request"}));
  // Going through text gives a plain nlohmann::json, whose comparison does not depend on the order
  // of the keys.
  EXPECT_EQ(nlohmann::json::parse((*record)["file_types"].dump()), (nlohmann::json{{".pdf", 1}, {".pptx", 1}}));
  EXPECT_EQ((*record)["path"], at("Docs"));
  EXPECT_EQ((*record)["name"], "Docs");
  EXPECT_EQ((*record)["parent_path"], dir.path().string());
  auto siblings = (*record)["sibling_names"].get<std::vector<std::string>>();
  // Directory listings come in no fixed order, so the names are sorted before comparing.
  std::sort(siblings.begin(), siblings.end());
  // The siblings are the entries of the parent folder, including the chosen folder itself and
  // plain files such as .hidden.
  EXPECT_EQ(siblings, (std::vector<std::string>{".hidden", "Docs", "Empty", "My Docs"}));
  EXPECT_EQ((*record)["file_count"], 2);
  EXPECT_EQ(api.input_folder(), at("Docs"));
  EXPECT_EQ(api.output_folder(), at("Docs") + "_extracted");
  ASSERT_TRUE(api.scanner());
  EXPECT_EQ(api.scanner()->supported_files.size(), 2u);
}

// Another thread (a run starting, a second call) that reads the scanner while a folder is being
// scanned sees the previous scanner or the finished new one, never one half filled.
TEST_F(VellumorApiFolders, TheScannerIsPublishedOnlyOnceFilled) {
  // Many files make the scan last long enough for the reader to look while it is still running.
  constexpr int kDocuments = 3000;
  for (int i = 0; i < kDocuments; ++i) dir.write("big/doc" + std::to_string(i) + ".pdf", "x");
  VellumorAPI fresh("Linux");
  std::atomic<bool> done{false};
  // Spins until the first scanner appears, checks that one and stops. A scanner published before
  // filling would show fewer than 3000 files here.
  std::thread reader([&] {
    while (!done) {
      if (const auto scanner = fresh.scanner()) {
        EXPECT_EQ(scanner->supported_files.size(), static_cast<std::size_t>(kDocuments));
        return;
      }
    }
  });
  const auto record = fresh.validate_folder((dir / "big").string());
  // Set before the join, so that the reader also ends when no scanner was ever published. The
  // assertion waits until after the join, because leaving the test with a joinable thread would
  // terminate the program.
  done = true;
  reader.join();
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["file_count"], kDocuments);
}

// The page's options record decides which files the folder's counts and its run take; a call
// without one keeps the last choice, so that a dropped folder is counted as the page shows.
TEST_F(VellumorApiFolders, TheRunChoicesOfThePageDecideTheCounts) {
  dir.write("Docs/old.doc");
  dir.write("Docs/sub/older.DOC");
  dir.write("Docs/deck.ppt");
  using Json = nlohmann::json;
  struct Step {
    Record options;
    std::int64_t file_count;
    Json other_files;
  };
  // The count of 2 for .doc covers old.doc and sub/older.DOC, so subfolders are included and the
  // extension is compared without regard to case.
  const Json on_request{{".doc", 2}, {".ppt", 1}};
  // The steps share one api and depend on their order. The default counts the .pdf and the .pptx,
  // 2 files; all_formats adds two .doc and one .ppt, making 5. The null record and the invalid
  // "yes" both leave it at 5, and false returns it to 2.
  const Step steps[] = {
      {nullptr, 2, Json{{".txt", 1}, {".doc", 2}, {".ppt", 1}}},
      {Record{{"all_formats", true}}, 5, Json{{".txt", 1}}},
      {nullptr, 5, Json{{".txt", 1}}},
      {Record{{"all_formats", "yes"}, {"a_later_choice", 1}}, 5, Json{{".txt", 1}}},
      {Record{{"all_formats", false}}, 2, Json{{".txt", 1}, {".doc", 2}, {".ppt", 1}}},
  };
  LogCapture log;
  for (const auto& step : steps) {
    const auto record = api.validate_folder(at("Docs"), step.options);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["file_count"], step.file_count) << step.options.dump();
    EXPECT_EQ(Json::parse((*record)["other_files"].dump()), step.other_files) << step.options.dump();
    // The formats on request are reported alike whether or not the run takes them.
    EXPECT_EQ(Json::parse((*record)["formats_on_request"].dump()), on_request) << step.options.dump();
  }
  EXPECT_TRUE(log.contains("Run option 'all_formats' is not true or false - ignored")) << log.text();
}

TEST_F(VellumorApiFolders, ValidateFolderInputs) {
  LogCapture log;
  // A file URL is accepted like a path: the prefix and the last slash go, and %20 becomes a space.
  const auto spaced = api.validate_folder("file://" + dir.path().string() + "/My%20Docs/");
  ASSERT_TRUE(spaced);
  EXPECT_EQ((*spaced)["path"], at("My Docs"));
  EXPECT_EQ(api.output_folder(), at("My Docs") + "_extracted");

  // A file stands for the folder that holds it, even when its own type is not supported.
  const auto from_file = api.validate_folder(at("Docs/notes.txt"));
  ASSERT_TRUE(from_file);
  EXPECT_EQ((*from_file)["path"], at("Docs"));

  // A folder without supported files is still valid and gives a record with a count of 0, not
  // nullopt.
  const auto empty = api.validate_folder(at("Empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["file_count"], 0);

  EXPECT_EQ(api.validate_folder(at("missing")), std::nullopt);
  // Broken escapes must end in nullopt and not in an exception: %zz is not hexadecimal, and %ff is
  // not valid UTF-8 on its own.
  EXPECT_EQ(api.validate_folder("file://" + dir.path().string() + "/bad%zz%ff"), std::nullopt);
  // This path exists but is neither a folder nor a regular file.
  EXPECT_EQ(api.validate_folder("/dev/null"), std::nullopt);
  EXPECT_FALSE(log.contains("WARNING")) << log.text();
}

TEST_F(VellumorApiFolders, Dialogs) {
  // With no answer queued the fake dialog acts as if the user had cancelled, and the stored input
  // folder stays unset.
  EXPECT_EQ(api.select_folder(), std::nullopt);  // cancelled
  EXPECT_EQ(api.input_folder(), std::nullopt);
  EXPECT_EQ(api.browse_output_folder(), std::nullopt);
  EXPECT_EQ(window->dialog_directories, (std::vector<std::string>{"", ""}));

  // Of several chosen paths the first one counts, so Empty is ignored here.
  window->dialog_answers.push_back({at("Docs") + "/", at("Empty")});
  const auto chosen = api.select_folder();
  ASSERT_TRUE(chosen);
  EXPECT_EQ((*chosen)["path"], at("Docs"));

  window->dialog_answers.push_back({at("My Docs")});
  const auto parent = api.browse_output_folder();
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->dump(), Record({{"parent_path", at("My Docs")}, {"children_names", {"a.docx"}}}).dump());
  // The output dialog opens at the parent of the current input folder, here the parent of Docs.
  // Before a folder was chosen it got an empty string.
  EXPECT_EQ(window->dialog_directories.back(), dir.path().string());
  EXPECT_EQ(api.input_folder(), at("Docs")) << "browse_output_folder changes no state";
}

// Each way in which registration can fail ends in its own warning and lets the program go on
// without drag-and-drop.
TEST_F(VellumorApiFolders, DragAndDropRegistration) {
  LogCapture log;
  api.setup_drag_drop_handlers();
  // Only the drop crosses the bridge: the page shows the drag itself.
  ASSERT_EQ(window->registrations.size(), 1u);
  EXPECT_EQ(window->registrations[0].event_type, "drop");
  EXPECT_EQ(window->registrations[0].debounce_ms, 0);
  EXPECT_TRUE(log.contains("INFO - Drag-and-drop handlers registered successfully"));

  auto without_events = std::make_shared<FakeWindow>();
  without_events->document_events = false;
  VellumorAPI second("Linux");
  second.set_window(without_events);
  second.setup_drag_drop_handlers();
  EXPECT_TRUE(log.contains("WARNING - DOM API not available - drag-and-drop will not work"));

  auto refusing = std::make_shared<FakeWindow>();
  refusing->registration_failure = "page gone";
  VellumorAPI third("Linux");
  third.set_window(refusing);
  third.setup_drag_drop_handlers();
  EXPECT_TRUE(log.contains("WARNING - Failed to set up drag-and-drop handlers: page gone"));

  VellumorAPI no_window("Linux");
  no_window.setup_drag_drop_handlers();
  EXPECT_TRUE(log.contains("WARNING - Cannot set up drag-and-drop: window not available"));
}

TEST_F(VellumorApiFolders, Drops) {
  // Builds the event record in the shape on_drop reads, with the file list under
  // dataTransfer.files.
  const auto drop = [](Record files) { return Record{{"type", "drop"}, {"dataTransfer", {{"files", std::move(files)}}}}; };
  LogCapture log;

  // A missing dataTransfer and an empty file list count as the same case.
  api.on_drop(Record{{"type", "drop"}});
  api.on_drop(drop(Record::array()));
  const std::string text = log.text();
  // The first and the last match differ only if the warning occurs at least twice, once for each
  // empty drop.
  EXPECT_NE(text.find("WARNING - Drop event with no files"), text.rfind("WARNING - Drop event with no files"))
      << "both empty drops are reported: " << text;

  // Without a fullPath no folder can be found, so the name is only logged, with "unknown" if that
  // is absent too, and the page is not called.
  api.on_drop(drop({{{"name", "x.pdf"}}}));
  // Spelt out: a braced single element is an array of it for GCC but a copy of it for clang.
  api.on_drop(drop(Record::array({Record::object()})));
  EXPECT_TRUE(log.contains("WARNING - Could not get fullPath from dropped file"));
  EXPECT_TRUE(log.contains("INFO - Dropped file name: x.pdf"));
  EXPECT_TRUE(log.contains("INFO - Dropped file name: unknown"));
  EXPECT_TRUE(window->evaluated().empty());

  // Three items: only the first counts; a file stands for its folder.
  api.on_drop(drop({{{"name", "report.pdf"}, {"fullPath", at("Docs/report.pdf")}},
                    {{"name", "a.docx"}, {"fullPath", at("My Docs/a.docx")}},
                    {{"name", "Empty"}, {"fullPath", at("Empty")}}}));
  EXPECT_TRUE(log.contains("INFO - File dropped: " + at("Docs/report.pdf")));
  ASSERT_EQ(window->evaluated().size(), 1u);
  // Only the start of the script is compared, because the rest of the record depends on the tree.
  EXPECT_TRUE(window->evaluated()[0].starts_with("handleFolderDrop({\"path\": \"" + at("Docs") + "\""))
      << window->evaluated()[0];
  EXPECT_EQ(api.input_folder(), at("Docs"));

  api.on_drop(drop({{{"name", "gone"}, {"fullPath", at("gone")}}}));
  EXPECT_TRUE(log.contains("WARNING - Invalid folder path from drop: " + at("gone")));
  // The count stays at 1: a refused path is logged but not sent to the page.
  EXPECT_EQ(window->evaluated().size(), 1u);
}

// A folder named on the command line (by a desktop launcher or a shell) reaches the page as a
// dropped one does, as a whole path.
TEST_F(VellumorApiFolders, FolderGivenOnTheCommandLine) {
  // An empty shown means that the path is refused with a warning and that no script runs.
  struct Case {
    std::string given;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases{
      {at("Docs"), at("Docs")},
      {at("Docs/report.pdf"), at("Docs")},
      {std::filesystem::relative(dir / "My Docs", std::filesystem::current_path()).string(), at("My Docs")},
      {at("gone"), std::nullopt},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // The window is shared by all cases and keeps its scripts, so each case compares with the
    // count before its own call.
    const auto before = window->evaluated().size();
    api.open_given_folder(c.given);
    const auto scripts = window->evaluated();
    if (c.shown) {
      ASSERT_EQ(scripts.size(), before + 1) << c.given;
      EXPECT_TRUE(scripts.back().starts_with("handleFolderDrop({\"path\": \"" + *c.shown + "\""))
          << c.given << ": " << scripts.back();
    } else {
      EXPECT_EQ(scripts.size(), before) << c.given;
      EXPECT_TRUE(log.contains("WARNING - Invalid folder path given: " + c.given)) << log.text();
    }
  }
}

// The page calls methods by name with an array of arguments, and results come back as JSON.
TEST_F(VellumorApiFolders, ScriptApiDispatch) {
  ScriptApi script = api.script_api();
  for (const char* name : {"select_folder", "validate_folder", "browse_output_folder", "minimize_window",
                           "toggle_fullscreen", "close_window", "get_platform"}) {
    EXPECT_NE(std::find(script.method_names.begin(), script.method_names.end(), name), script.method_names.end())
        << name;
  }
  EXPECT_EQ(script.call("get_platform", Record::array()), "Linux");
  EXPECT_EQ(script.call("validate_folder", Record::array({at("Docs")}))["file_count"], 2);
  // A refused folder is an ordinary answer and arrives as null, whereas a wrong argument type or
  // an unknown method name throws.
  EXPECT_TRUE(script.call("validate_folder", Record::array({at("gone")})).is_null());
  EXPECT_THROW(script.call("validate_folder", Record::array({42})), std::invalid_argument);
  EXPECT_THROW(script.call("no_such_method", Record::array()), std::invalid_argument);
}

}  // namespace
}  // namespace vellumor::gui
