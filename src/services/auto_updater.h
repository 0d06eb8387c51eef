#pragma once
// The macOS self-update: downloads the release's disk image over https into a folder of its own,
// attaches it with hdiutil, checks that the application's own bundle in it is signed by whoever
// signed the running application (or by the configured team) and is the announced release, newer
// than the running one, replaces the installed bundle through osascript with administrator
// rights, detaches, and starts the new copy. The OS name, the folder the tools are looked up in
// and the folders it touches are settings, so the sequence runs anywhere against stand-in
// programs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace vellumor::services {

struct InstallerSettings {
  // "Darwin" installs; any other OS fails the installation before running a tool.
  std::string os_name;
  // Where hdiutil, codesign, plutil, osascript and open are looked up (':'-separated); PATH when
  // absent.
  std::optional<std::string> tool_search_path;
  // Where each download makes a folder of its own; the per-user temporary folder by default.
  std::filesystem::path download_folder;
  std::filesystem::path applications_folder = "/Applications";
  std::filesystem::path volumes_folder = "/Volumes";
  // The running application's bundle, whose designated requirement an update must satisfy; the
  // bundle holding the running program by default, empty when it runs from none.
  std::filesystem::path running_bundle;
  // When set, an update must instead be signed by this Apple team.
  std::string team_identifier;
  // The release is fetched over https only; tests set this for their stand-in servers, which
  // speak plain http on 127.0.0.1.
  bool loopback_http_allowed = false;
  // For connecting and for each wait for data of the download, and for the whole of it.
  std::chrono::milliseconds download_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds download_deadline{std::chrono::minutes(30)};
  // The largest image taken: several times the application's size, far from filling a disk.
  std::size_t download_limit = std::size_t{1} << 30;
  std::chrono::milliseconds detach_limit{std::chrono::seconds(10)};
  std::chrono::milliseconds relaunch_pause{500};
  // Ends the process after the relaunch; the real one flushes the log and exits with the status.
  std::function<void(int status)> exit_process;
};

InstallerSettings default_installer_settings(std::string os_name);

// What the bundle in the image must be: the release the manifest announced, and newer than the
// running one. A signature says who built a bundle, not which release it is, so a manifest that
// names one version and an image that holds an older, validly signed build is refused.
struct ExpectedRelease {
  std::string announced_version;
  std::string running_version;
};

// The image's file name: the address's last "/"-separated segment when it ends with ".dmg"
// (query and fragment counted as part of it), "Vellumor-update.dmg" otherwise.
std::string image_file_name(std::string_view url);

class AutoUpdater {
 public:
  // Bytes received so far and the total the server announced.
  using ProgressCallback = std::function<void(std::int64_t received, std::int64_t total)>;

  explicit AutoUpdater(InstallerSettings settings);

  // The image's path, in a folder made for it, or absent (and nothing left behind) when the
  // download failed or was stopped. Never throws.
  std::optional<std::filesystem::path> download_update(const std::string& url, const ProgressCallback& progress_callback = {},
                                                       std::stop_token stop = {});

  // Installs the bundle named app_name + ".app" from the image, and only when it satisfies the
  // signer requirement and its version (CFBundleShortVersionString) is the expected one. True
  // when the bundle was installed. Never throws.
  bool install_update(const std::filesystem::path& dmg_path, const ExpectedRelease& release,
                      const std::string& app_name = "Vellumor", std::stop_token stop = {});

  // Never throws.
  void _unmount_dmg(const std::string& mount_point);

  // Starts the installed application and ends the process; returns only when it cannot start.
  void relaunch_app(const std::string& app_name = "Vellumor");

  const InstallerSettings& settings() const { return settings_; }

 private:
  std::string tool(std::string_view name) const;
  std::string signer_requirement(const platform::ProcessOptions& options) const;
  // Empty when the bundle is the expected release; otherwise why not.
  std::string release_mismatch(const std::filesystem::path& bundle, const ExpectedRelease& release,
                               const platform::ProcessOptions& options) const;
  platform::ProcessResult run_tool(std::vector<std::string> arguments, const platform::ProcessOptions& options) const;

  InstallerSettings settings_;
};

}  // namespace vellumor::services
