#pragma once
// The macOS self-update: downloads the release's disk image over https, attaches it with
// hdiutil, checks that the application's own bundle in it is signed by whoever signed the
// running application (or by the configured team), replaces the installed bundle through
// osascript with administrator rights, detaches, and starts the new copy. The OS name, the
// folder the tools are looked up in and the folders it touches are settings, so the sequence
// runs anywhere against stand-in programs.

#include <chrono>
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
  // Where hdiutil, codesign, osascript and open are looked up (':'-separated); PATH when absent.
  std::optional<std::string> tool_search_path;
  // The per-user temporary folder by default.
  std::filesystem::path download_folder;
  std::filesystem::path applications_folder = "/Applications";
  std::filesystem::path volumes_folder = "/Volumes";
  // The running application's bundle, whose designated requirement an update must satisfy; the
  // bundle holding the running program by default, empty when it runs from none.
  std::filesystem::path running_bundle;
  // When set, an update must instead be signed by this Apple team.
  std::string team_identifier;
  // Stand-in servers on 127.0.0.1 speak plain http; the release is fetched over https only.
  bool plain_http_allowed = false;
  // For connecting and for each wait for data of the download.
  std::chrono::milliseconds download_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds detach_limit{std::chrono::seconds(10)};
  std::chrono::milliseconds relaunch_pause{500};
  // Ends the process after the relaunch; the real one flushes the log and exits with the status.
  std::function<void(int status)> exit_process;
};

InstallerSettings default_installer_settings(std::string os_name);

// The image's file name: the address's last "/"-separated segment when it ends with ".dmg"
// (query and fragment counted as part of it), "Vellumor-update.dmg" otherwise.
std::string image_file_name(std::string_view url);

class AutoUpdater {
 public:
  // Bytes received so far and the total the server announced.
  using ProgressCallback = std::function<void(std::int64_t received, std::int64_t total)>;

  explicit AutoUpdater(InstallerSettings settings);

  // The image's path, or absent when the download failed or was stopped. Never throws.
  std::optional<std::filesystem::path> download_update(const std::string& url, const ProgressCallback& progress_callback = {},
                                                       std::stop_token stop = {});

  // Installs the bundle named app_name + ".app" from the image, and only when it satisfies the
  // signer requirement. True when the bundle was installed. Never throws.
  bool install_update(const std::filesystem::path& dmg_path, const std::string& app_name = "Vellumor",
                      std::stop_token stop = {});

  // Never throws.
  void _unmount_dmg(const std::string& mount_point);

  // Starts the installed application and ends the process; returns only when it cannot start.
  void relaunch_app(const std::string& app_name = "Vellumor");

  const InstallerSettings& settings() const { return settings_; }

 private:
  std::string tool(std::string_view name) const;
  std::string signer_requirement(const platform::ProcessOptions& options) const;
  platform::ProcessResult run_tool(std::vector<std::string> arguments, const platform::ProcessOptions& options) const;

  InstallerSettings settings_;
};

}  // namespace vellumor::services
