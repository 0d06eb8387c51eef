#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "platform/system_theme.h"
#include "support/temp_dir.h"

namespace vellumor::platform {
namespace {

// Holds the answers of an imaginary desktop. The defaults mean no appearance, an unreadable
// Windows value, no gsettings answer and an empty environment, and each of these leads to the
// light theme.
struct FakeProbes {
  std::optional<std::string> appearance;
  bool appkit_missing = false;
  bool appkit_broken = false;
  std::optional<std::uint32_t> light_theme;  // nullopt: unreadable
  std::optional<CommandAnswer> gsettings;
  std::map<std::string, std::string> environment;

  // The callbacks keep a pointer to this object, so it must outlive the returned probes. They read
  // the fields when called, not when created.
  ThemeProbes probes(std::string os) const {
    return ThemeProbes{
        std::move(os),
        [this]() -> std::optional<std::string> {
          // The two failures differ in effect: without AppKit the environment variable is
          // consulted, while any other error gives light even if that variable says Dark.
          if (appkit_missing) throw AppKitUnavailable("no AppKit");
          if (appkit_broken) throw std::runtime_error("appearance failed");
          return appearance;
        },
        [this]() -> std::uint32_t {
          if (!light_theme) throw std::runtime_error("no such value");
          return *light_theme;
        },
        [this] { return gsettings; },
        [this](const std::string& name) -> std::optional<std::string> {
          const auto found = environment.find(name);
          if (found == environment.end()) return std::nullopt;
          return found->second;
        }};
  }
};

TEST(SystemTheme, RulesPerOs) {
  struct Case {
    const char* what;
    const char* os;
    std::function<void(FakeProbes&)> set;
    const char* theme;
  };
  // Letter case matters on macOS, where "Dark" counts and "dark" does not, but not on Linux, where
  // "DARK" counts. A gsettings answer with a non-zero exit status is ignored even if its text says
  // dark.
  const Case cases[] = {
      {"macOS dark appearance", "Darwin", [](FakeProbes& f) { f.appearance = "NSAppearanceNameDarkAqua"; }, "dark"},
      {"macOS lower-case dark is not dark", "Darwin", [](FakeProbes& f) { f.appearance = "NSAppearanceNamedarkish"; }, "light"},
      {"macOS no appearance", "Darwin", [](FakeProbes&) {}, "light"},
      {"macOS without AppKit, env Dark", "Darwin", [](FakeProbes& f) { f.appkit_missing = true; f.environment = {{"APPLE_SSD_APPEARANCE", "Dark"}}; }, "dark"},
      {"macOS without AppKit, env dark", "Darwin", [](FakeProbes& f) { f.appkit_missing = true; f.environment = {{"APPLE_SSD_APPEARANCE", "dark"}}; }, "light"},
      {"macOS failure", "Darwin", [](FakeProbes& f) { f.appkit_broken = true; f.environment = {{"APPLE_SSD_APPEARANCE", "Dark"}}; }, "light"},
      {"Windows value 0", "Windows", [](FakeProbes& f) { f.light_theme = 0; }, "dark"},
      {"Windows value 1", "Windows", [](FakeProbes& f) { f.light_theme = 1; }, "light"},
      {"Windows value 2", "Windows", [](FakeProbes& f) { f.light_theme = 2; }, "dark"},
      {"Windows unreadable", "Windows", [](FakeProbes&) {}, "light"},
      {"Linux gsettings dark", "Linux", [](FakeProbes& f) { f.gsettings = CommandAnswer{0, "  'Adwaita-DARK'\n"}; }, "dark"},
      {"Linux gsettings failed", "Linux", [](FakeProbes& f) { f.gsettings = CommandAnswer{1, "dark"}; }, "light"},
      {"Linux gsettings light", "Linux", [](FakeProbes& f) { f.gsettings = CommandAnswer{0, "'Adwaita'\n"}; }, "light"},
      {"Linux GTK_THEME upper case", "Linux", [](FakeProbes& f) { f.environment = {{"GTK_THEME", "Adwaita:DARK"}}; }, "dark"},
      {"Linux nothing", "Linux", [](FakeProbes&) {}, "light"},
      {"other OS uses the Linux rules", "FreeBSD", [](FakeProbes& f) { f.environment = {{"GTK_THEME", "dark"}}; }, "dark"},
  };
  for (const auto& c : cases) {
    // A fresh fake for each row keeps one row's settings from leaking into the next.
    FakeProbes fake;
    c.set(fake);
    EXPECT_EQ(detect_system_theme(fake.probes(c.os)), c.theme) << c.what;
  }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // An empty value unsets the variable, which differs from setting it to "". The name is kept as a
  // pointer, so it must outlive this object; the tests pass string literals.
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied at once, because setenv or unsetenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set before, in which case the destructor removes it again.
  std::optional<std::string> old_;
};

TEST(SystemTheme, NativeLinuxProbeRunsGsettingsWithATimeLimit) {
  vellumor::testing::TempDir bin;
  // Answers only when the third argument is gtk-theme, so the test also fixes how the probe calls
  // the program.
  const auto script = bin.write("gsettings", "#!/bin/sh\n[ \"$3\" = gtk-theme ] && echo \"'Yaru-dark'\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ScopedEnvironment path("PATH", bin.path().string() + ":/usr/bin:/bin");
  ScopedEnvironment gtk_theme("GTK_THEME", std::nullopt);
  EXPECT_EQ(detect_system_theme(native_theme_probes()), "dark");

  // A gsettings that hangs is given up on; GTK_THEME still decides.
  bin.write("gsettings", "#!/bin/sh\nexec sleep 30\n");
  ScopedEnvironment dark_theme("GTK_THEME", "Adwaita:dark");
  EXPECT_EQ(detect_system_theme(native_theme_probes()), "dark");

  // No gsettings at all.
  ScopedEnvironment empty_path("PATH", (bin / "none").string());
  // Overrides of the same variable nest: they are destroyed in reverse order, each putting back
  // what it found, so the last one to go restores the original value.
  ScopedEnvironment light_theme("GTK_THEME", std::nullopt);
  EXPECT_EQ(detect_system_theme(native_theme_probes()), "light");
}

}  // namespace
}  // namespace vellumor::platform
