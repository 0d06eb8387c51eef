#pragma once
// The application window: where the page comes from, the theme-matched background, the
// persistent storage folder, and the platform's event loop.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/vellumor_api.h"
#include "gui/web_window.h"
#include "platform/storage_folder.h"
#include "platform/system_theme.h"

namespace vellumor::gui {

inline constexpr std::string_view DARK_BACKGROUND = "#1e3a5a";
inline constexpr std::string_view LIGHT_BACKGROUND = "#ffffff";
inline constexpr int MIN_WINDOW_WIDTH = 600;
inline constexpr int MIN_WINDOW_HEIGHT = 500;

std::string_view background_colour_for_theme(std::string_view theme);

// The page to show: the development server in dev mode, else dist/index.html when dist exists in
// the web folder, else the web folder's own index.html. Logs which one.
std::string choose_content(const std::filesystem::path& web_folder, bool dev_mode, std::string_view dev_server_url);

// The storage folder "vellumor" under the OS's parent folder, created; the temporary folder's
// "vellumor" when that fails. Throws when the fallback cannot be created either.
std::filesystem::path get_storage_path(const platform::StorageLocations& locations);

class WebviewApp {
 public:
  explicit WebviewApp(std::shared_ptr<WebviewPlatform> platform);

  // Builds the window and runs the event loop; returns once the window has been closed.
  void run();
  std::string get_storage_path() const;
  std::string detect_system_theme() const;

  static constexpr std::string_view DEV_SERVER_URL = "http://localhost:5173";
  // How long a closed window waits for a run (or any other background work) to notice the stop.
  static constexpr std::chrono::milliseconds SHUTDOWN_WAIT{2000};
  bool DEV_MODE = false;
  // A folder named on the command line (as a desktop launcher names it), shown once the page has
  // loaded as a dropped folder is.
  std::optional<std::string> start_folder;
  std::shared_ptr<VellumorAPI> api;
  WindowPtr window;

  // Replaceable for tests; the machine's own by default.
  std::filesystem::path resource_root;
  platform::ThemeProbes theme_probes;
  platform::StorageLocations storage_locations;

 private:
  void stop_background_work();

  std::shared_ptr<WebviewPlatform> platform_;
};

}  // namespace vellumor::gui
