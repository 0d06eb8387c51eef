// The real probes behind detect_system_theme. Each OS's probe is compiled on that OS only; on
// the others it reports failure, which detect_system_theme turns into its fallback.
#include <cstdlib>

#include "platform/os_name.h"
#include "platform/system_theme.h"

#ifdef __APPLE__
#include <dlfcn.h>
#include <objc/message.h>
#include <objc/runtime.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif
#if !defined(__APPLE__) && !defined(_WIN32)
#include <chrono>

#include "platform/process_runner.h"
#endif

namespace vellumor::platform {
namespace {

#ifdef __APPLE__
// Walks from the shared application to its appearance, the appearance's name and that name's text.
// Each message is sent only if the one before returned an object, so a null along the way ends as
// nullopt, which macos_theme takes as light.
std::optional<std::string> appkit_appearance_name() {
  // Loaded once and kept for the life of the process, as AppKit always is once in use.
  static void* const appkit = dlopen("/System/Library/Frameworks/AppKit.framework/AppKit", RTLD_LAZY);
  Class application_class = appkit ? objc_getClass("NSApplication") : nullptr;
  if (application_class == nullptr) throw AppKitUnavailable("AppKit cannot be loaded");
  using SendObject = id (*)(id, SEL);
  using SendText = const char* (*)(id, SEL);
  // objc_msgSend has to be called through a pointer with the signature of the method it reaches,
  // hence one cast for methods returning an object and another for UTF8String.
  const auto send = reinterpret_cast<SendObject>(objc_msgSend);
  id application = send(reinterpret_cast<id>(application_class), sel_registerName("sharedApplication"));
  id appearance = application ? send(application, sel_registerName("effectiveAppearance")) : nullptr;
  id name = appearance ? send(appearance, sel_registerName("name")) : nullptr;
  const char* utf8 = name ? reinterpret_cast<SendText>(objc_msgSend)(name, sel_registerName("UTF8String")) : nullptr;
  if (utf8 == nullptr) return std::nullopt;
  // Copied at once, as the UTF8String buffer does not outlive its string object.
  return std::string(utf8);
}
#else
// This exception type sends macos_theme to APPLE_SSD_APPEARANCE rather than straight to light.
std::optional<std::string> appkit_appearance_name() { throw AppKitUnavailable("AppKit exists on macOS only"); }
#endif

#ifdef _WIN32
std::uint32_t registry_apps_use_light_theme() {
  DWORD value = 0;
  // Goes in as the room in value and comes back as the bytes written. RRF_RT_REG_DWORD makes an
  // entry of another type fail instead of filling value with something else.
  DWORD size = sizeof value;
  // RegGetValueW opens and closes the key itself.
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("AppsUseLightTheme cannot be read (registry error " + std::to_string(status) + ")");
  }
  return value;
}
#else
std::uint32_t registry_apps_use_light_theme() { throw std::runtime_error("the registry exists on Windows only"); }
#endif

#if !defined(__APPLE__) && !defined(_WIN32)
std::optional<CommandAnswer> run_gsettings() {
  ProcessOptions options;
  // Bounds how long theme detection waits; at the limit run_process kills gsettings and sets
  // timed_out.
  options.time_limit = std::chrono::seconds(1);
  try {
    const ProcessResult result = run_process({"gsettings", "get", "org.gnome.desktop.interface", "gtk-theme"}, options);
    if (result.timed_out) return std::nullopt;
    // A signal gives -1, and linux_theme heeds output only with status 0, so partial output is
    // ignored.
    return CommandAnswer{result.signal == 0 ? result.exit_code : -1, result.standard_output};
  } catch (const ProcessError&) {
    return std::nullopt;  // no gsettings on this machine
  }
}
#else
std::optional<CommandAnswer> run_gsettings() { return std::nullopt; }
#endif

std::optional<std::string> read_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

// Only os_name() runs here; the other probes are stored and run when detect_system_theme needs
// them.
ThemeProbes native_theme_probes() {
  return ThemeProbes{os_name(), appkit_appearance_name, registry_apps_use_light_theme, run_gsettings,
                     read_environment};
}

}  // namespace vellumor::platform
