#pragma once
// The system's light or dark theme, decided per OS from probes that tests replace with fakes.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vellumor::platform {

// Thrown by the macOS probe when AppKit cannot be reached at all (a different fallback applies
// than for other failures).
class AppKitUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandAnswer {
  int exit_status = 0;
  std::string output;
};

struct ThemeProbes {
  std::string os_name;
  // The name of the shared application's effective appearance; nullopt when it has none.
  std::function<std::optional<std::string>()> macos_appearance_name;
  // AppsUseLightTheme of the current user's Personalize key; throws when it cannot be read.
  std::function<std::uint32_t()> windows_apps_use_light_theme;
  // `gsettings get org.gnome.desktop.interface gtk-theme`; nullopt when the program is missing
  // or did not answer within its time limit.
  std::function<std::optional<CommandAnswer>()> gsettings_gtk_theme;
  // An environment variable; nullopt when unset.
  std::function<std::optional<std::string>(const std::string&)> environment;
};

// The probes of the machine this runs on; the probes of other OSes report failure.
ThemeProbes native_theme_probes();

// "dark" or "light".
std::string detect_system_theme(const ThemeProbes& probes);

}  // namespace vellumor::platform
