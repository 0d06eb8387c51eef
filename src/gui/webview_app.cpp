/*
 * Builds the application's window, runs it until it is closed, then winds the program down. The
 * constructor joins the platform to the script API; run chooses the page and background, creates
 * the window with the API's methods, hands that window back to the API and blocks in the event
 * loop. What has to wait for a loaded page goes into the ready hook. After the loop, the page
 * calls and then the API's jobs are stopped under one shared time limit.
 */
#include "gui/webview_app.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "config.h"
#include "core/log.h"
#include "gui/resource_root.h"
#include "platform/os_name.h"

namespace vellumor::gui {
namespace {

log::Logger logger() { return log::get("gui.webview_app"); }

// Turns every failure into an exception: get_storage_path catches it for its first choice and lets
// it through for the fallback. The second check refuses a path that exists but is no folder.
void create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::filesystem::filesystem_error("cannot create the folder", folder, error);
  if (!std::filesystem::is_directory(folder)) {
    throw std::filesystem::filesystem_error("not a folder", folder, std::make_error_code(std::errc::not_a_directory));
  }
}

}  // namespace

// Any value but exactly "dark", an empty one included, gives the light background.
std::string_view background_colour_for_theme(std::string_view theme) {
  return theme == "dark" ? DARK_BACKGROUND : LIGHT_BACKGROUND;
}

std::string choose_content(const std::filesystem::path& web_folder, bool dev_mode, std::string_view dev_server_url) {
  if (dev_mode) {
    logger()->info("Running in DEV mode - connecting to " + std::string(dev_server_url));
    return std::string(dev_server_url);
  }
  std::error_code error;
  // With the error code, a folder that cannot be examined counts as missing instead of throwing.
  if (std::filesystem::exists(web_folder / "dist", error)) {
    const std::string page = (web_folder / "dist" / "index.html").string();
    logger()->info("Running in PRODUCTION mode - using " + page);
    return page;
  }
  const std::string page = (web_folder / "index.html").string();
  logger()->warn("dist/ not found, falling back to " + page);
  return page;
}

std::filesystem::path get_storage_path(const platform::StorageLocations& locations) {
  const std::filesystem::path folder = platform::storage_parent_folder(locations) / "vellumor";
  try {
    create_folder(folder);
    logger()->info("Webview storage path: " + folder.string());
    return folder;
  } catch (const std::exception& error) {
    logger()->warn("Could not create storage directory " + folder.string() + ": " + error.what());
  }
  const std::filesystem::path fallback = locations.temp / "vellumor";
  create_folder(fallback);
  logger()->info("Using fallback storage path: " + fallback.string());
  return fallback;
}

WebviewApp::WebviewApp(std::shared_ptr<WebviewPlatform> platform)
    : resource_root(gui::resource_root()),
      theme_probes(platform::native_theme_probes()),
      storage_locations(platform::native_storage_locations()),
      platform_(std::move(platform)) {
  // The API's window-list callback holds the platform weakly, so the API does not keep it alive.
  // Once the platform is gone the list is empty, and the API's find_window falls back to its
  // stored window.
  std::weak_ptr<WebviewPlatform> weak_platform = platform_;
  api = std::make_shared<VellumorAPI>(
      platform::os_name(),
      [weak_platform] {
        const auto owner = weak_platform.lock();
        return owner ? owner->windows() : std::vector<WindowPtr>{};
      },
      platform_->full_path_property());
}

void WebviewApp::run() {
  logger()->info("Starting " + std::string(config::APP_NAME) + " v" + std::string(config::APP_VERSION));
  const std::filesystem::path web_folder = resource_root / "gui" / "web";
  WindowOptions options;
  options.title = "";
  options.url = choose_content(web_folder, DEV_MODE, DEV_SERVER_URL);
  options.background_colour = std::string(background_colour_for_theme(detect_system_theme()));
  options.width = config::WINDOW_WIDTH;
  options.height = config::WINDOW_HEIGHT;
  options.min_width = MIN_WINDOW_WIDTH;
  options.min_height = MIN_WINDOW_HEIGHT;
  options.api = api->script_api();
  window = platform_->create_window(options);
  // Done before the loop starts, so the API already has its window when the ready hook runs.
  api->set_window(window);

  StartOptions start;
  // Holds its own reference to the API and a copy of start_folder, so the folder must be set
  // before run is called.
  start.ready_hook = [api = api, folder = start_folder] {
    api->setup_drag_drop_handlers();
    if (folder) api->open_given_folder(*folder);
  };
  start.storage_path = get_storage_path();
  start.debug = false;
  start.private_mode = false;
  platform_->start(start);
  stop_background_work();
}

void WebviewApp::stop_background_work() {
  // Page calls first: one of them may still be starting a job of the API's.
  const auto deadline = std::chrono::steady_clock::now() + SHUTDOWN_WAIT;
  // What remains of the shared limit, never below zero: if the page calls take 1500 of the 2000
  // ms, the API gets about 500.
  const auto left = [deadline] {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
  };
  bool stopped = platform_->stop_background_work(left());
  // shutdown stands before the && so that it runs even when the platform did not stop in time.
  stopped = api->shutdown(left()) && stopped;
  if (!stopped) {
    // A reader stuck inside a library cannot be stopped from here, and its thread still uses the
    // objects this program would now destroy: leave without destroying anything.
    logger()->warn("Background work did not stop within " + std::to_string(SHUTDOWN_WAIT.count()) +
                   " ms; ending the program without waiting for it");
    // _Exit runs no destructors and need not flush open streams, so the log and the C streams are
    // flushed by hand first.
    logger()->flush();
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

// The gui:: is needed: the member's own name hides the free function.
std::string WebviewApp::get_storage_path() const { return gui::get_storage_path(storage_locations).string(); }

std::string WebviewApp::detect_system_theme() const { return platform::detect_system_theme(theme_probes); }

}  // namespace vellumor::gui
