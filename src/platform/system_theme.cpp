/*
 * Turns the answers of the probes into "dark" or "light" by one rule per OS. The probes' own
 * os_name picks the rule, and a name other than Darwin or Windows gets the Linux one. A failing
 * appearance, registry or gsettings probe leads to a fallback instead of an error for the caller.
 */
#include "platform/system_theme.h"

#include "core/log.h"
#include "core/unicode_text.h"

namespace vellumor::platform {
namespace {

std::string macos_theme(const ThemeProbes& probes) {
  try {
    // Two levels, because a missing AppKit still leaves the environment to ask; other failures go
    // to the outer handler and mean light.
    try {
      const std::optional<std::string> appearance = probes.macos_appearance_name();
      // AppKit's dark appearance names all carry "Dark" with a capital D.
      return appearance && appearance->find("Dark") != std::string::npos ? "dark" : "light";
    } catch (const AppKitUnavailable&) {
      return probes.environment("APPLE_SSD_APPEARANCE") == std::optional<std::string>("Dark") ? "dark" : "light";
    }
  } catch (const std::exception&) {
    log::get("platform.system_theme")->warn("Failed to detect macOS theme, defaulting to light");
    return "light";
  }
}

std::string windows_theme(const ThemeProbes& probes) {
  try {
    // Only 1 means light: 0 or another number gives dark, but a failed read gives light.
    return probes.windows_apps_use_light_theme() == 1 ? "light" : "dark";
  } catch (const std::exception&) {
    log::get("platform.system_theme")->warn("Failed to detect Windows theme, defaulting to light");
    return "light";
  }
}

std::string linux_theme(const ThemeProbes& probes) {
  try {
    // Only a dark answer settles it here; after 'Adwaita', a GTK_THEME of Adwaita:dark still gives
    // dark.
    const std::optional<CommandAnswer> answer = probes.gsettings_gtk_theme();
    if (answer && answer->exit_status == 0 &&
        text::to_lower(text::trim(answer->output)).find("dark") != std::string::npos) {
      return "dark";
    }
  } catch (const std::exception&) {
    // A gsettings that cannot be started says nothing about the theme; GTK_THEME may still.
  }
  const std::string gtk_theme = probes.environment("GTK_THEME").value_or("");
  return text::to_lower(gtk_theme).find("dark") != std::string::npos ? "dark" : "light";
}

}  // namespace

std::string detect_system_theme(const ThemeProbes& probes) {
  if (probes.os_name == "Darwin") return macos_theme(probes);
  if (probes.os_name == "Windows") return windows_theme(probes);
  return linux_theme(probes);
}

}  // namespace vellumor::platform
