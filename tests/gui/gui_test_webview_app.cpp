/*
 * Checks how the webview application picks its page, its storage folder and its window options.
 * The first two tests call the free functions directly on temporary folders. The run tests give a
 * WebviewApp a FakePlatform, fake theme probes and storage locations under a temporary folder, all
 * set before run(). The fake keeps the window options, the start options and the window, so the
 * checks read them once run() has returned. LogCapture is created before the calls whose messages
 * are checked.
 */
#include <gtest/gtest.h>

#include "gui/webview_app.h"
#include "gui_fakes.h"
#include "support/temp_dir.h"

namespace vellumor::gui {
namespace {

using testing::FakePlatform;
using testing::LogCapture;
using vellumor::testing::TempDir;

// Describes a Linux desktop where gsettings gives no answer, so the theme rests on GTK_THEME
// alone: "Adwaita:DARK" gives the dark background and "" the light one. The probes for the other
// systems stay unset.
platform::ThemeProbes linux_probes(std::string gtk_theme) {
  platform::ThemeProbes probes;
  probes.os_name = "Linux";
  probes.gsettings_gtk_theme = [] { return std::optional<platform::CommandAnswer>(); };
  // The theme is captured by value because the probe outlives this function's parameter.
  probes.environment = [gtk_theme](const std::string& name) {
    return name == "GTK_THEME" ? std::optional<std::string>(gtk_theme) : std::nullopt;
  };
  return probes;
}

TEST(WebviewAppContent, DevServerThenDistThenFallback) {
  TempDir web;
  LogCapture log;
  // The folder is still empty here: in dev mode the server address is returned without a dist
  // folder or a page on disk.
  EXPECT_EQ(choose_content(web.path(), true, "http://localhost:5173"), "http://localhost:5173");
  EXPECT_TRUE(log.contains("INFO - Running in DEV mode - connecting to http://localhost:5173"));

  const std::string fallback = (web / "index.html").string();
  EXPECT_EQ(choose_content(web.path(), false, "x"), fallback);
  EXPECT_TRUE(log.contains("WARNING - dist/ not found, falling back to " + fallback));

  // Only dist itself is looked for, not the page inside it.
  std::filesystem::create_directory(web / "dist");
  const std::string production = (web / "dist" / "index.html").string();
  EXPECT_EQ(choose_content(web.path(), false, "x"), production);
  EXPECT_TRUE(log.contains("INFO - Running in PRODUCTION mode - using " + production));
}

TEST(WebviewAppStorage, FolderPerOsAndFallback) {
  TempDir dir;
  LogCapture log;
  platform::StorageLocations locations{"Linux", dir / "home", std::nullopt, dir / "tmp"};
  const auto folder = get_storage_path(locations);
  EXPECT_EQ(folder, dir / "home" / ".local" / "share" / "vellumor");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(log.contains("INFO - Webview storage path: " + folder.string()));
  EXPECT_EQ(get_storage_path(locations), folder) << "an existing folder is fine";

  // A home "folder" that is a file: the storage goes to the temporary folder.
  dir.write("file-home", "x");
  // Only home changes, so the fallback below is caused by create_directories failing under a
  // regular file.
  locations.home = dir / "file-home";
  const auto fallback = get_storage_path(locations);
  EXPECT_EQ(fallback, dir / "tmp" / "vellumor");
  EXPECT_TRUE(std::filesystem::is_directory(fallback));
  EXPECT_TRUE(log.contains("WARNING - Could not create storage directory " +
                           (dir / "file-home" / ".local" / "share" / "vellumor").string() + ": "));
  EXPECT_TRUE(log.contains("INFO - Using fallback storage path: " + fallback.string()));

  // Now the temporary location lies under a regular file too. With neither folder possible, the
  // error reaches the caller instead of an unusable path being returned.
  locations.temp = dir / "file-home";
  EXPECT_THROW(get_storage_path(locations), std::exception);
}

TEST(WebviewAppRun, BuildsTheWindowAndStartsTheLoop) {
  TempDir dir;
  LogCapture log;
  auto platform = std::make_shared<FakePlatform>();
  WebviewApp app(platform);
  app.resource_root = dir.path();
  app.theme_probes = linux_probes("Adwaita:DARK");
  app.storage_locations = {"Linux", dir / "home", std::nullopt, dir / "tmp"};
  app.run();

  EXPECT_TRUE(log.contains("INFO - Starting Vellumor v1.0.0"));
  const WindowOptions& options = platform->options;
  EXPECT_EQ(options.title, "");
  // The temporary resource root has no dist folder, so the address is the fallback page. No
  // index.html was written either: the path is handed on without a check that the page exists.
  EXPECT_EQ(options.url, (dir / "gui" / "web" / "index.html").string());
  EXPECT_EQ(options.width, 1100);
  EXPECT_EQ(options.height, 850);
  EXPECT_EQ(options.min_width, 600);
  EXPECT_EQ(options.min_height, 500);
  EXPECT_EQ(options.background_colour, "#1e3a5a");
  EXPECT_FALSE(options.api.method_names.empty());
  EXPECT_EQ(app.window, platform->window);
  // The app, its API object and the platform must share one window, or page calls made by the API
  // would go to a different window from the one shown.
  EXPECT_EQ(app.api->_get_window(), platform->window);
  EXPECT_EQ(platform->started.storage_path, dir / "home" / ".local" / "share" / "vellumor");
  EXPECT_FALSE(platform->started.private_mode);
  EXPECT_FALSE(platform->started.debug);
  // The ready hook registers the drag-and-drop handlers.
  EXPECT_EQ(platform->window->registrations.size(), 1u);  // the drop
}

TEST(WebviewAppRun, AFolderGivenAtStartReachesThePage) {
  TempDir dir;
  LogCapture log;
  dir.write("Docs/report.pdf");
  auto platform = std::make_shared<FakePlatform>();
  WebviewApp app(platform);
  app.theme_probes = linux_probes("");
  app.storage_locations = {"Linux", dir / "home", std::nullopt, dir / "tmp"};
  app.start_folder = (dir / "Docs").string();
  app.run();
  EXPECT_EQ(platform->window->registrations.size(), 1u);
  const auto scripts = platform->window->evaluated();
  // An assertion that ends the test, because scripts[0] is read next and must exist.
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("handleFolderDrop({\"path\": \"" + (dir / "Docs").string() + "\""))
      << scripts[0];
}

TEST(WebviewAppRun, LightThemeAndDevMode) {
  TempDir dir;
  LogCapture log;
  auto platform = std::make_shared<FakePlatform>();
  WebviewApp app(platform);
  app.DEV_MODE = true;
  app.theme_probes = linux_probes("");
  app.storage_locations = {"Linux", dir / "home", std::nullopt, dir / "tmp"};
  app.run();
  EXPECT_EQ(platform->options.url, "http://localhost:5173");
  EXPECT_EQ(platform->options.background_colour, "#ffffff");
  EXPECT_EQ(background_colour_for_theme("dark"), "#1e3a5a");
  EXPECT_EQ(background_colour_for_theme("light"), "#ffffff");
}

}  // namespace
}  // namespace vellumor::gui
