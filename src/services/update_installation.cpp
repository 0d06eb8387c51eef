#include "services/update_installation.h"

#include <chrono>
#include <mutex>

#include "config.h"
#include "core/log.h"
#include "core/pause.h"
#include "services/log_text.h"
#include "services/version.h"

namespace vellumor::services {
namespace {

// The thread belongs to the window's script API object and logs under its name.
log::Logger logger() { return log::get("gui.webview_app"); }

}  // namespace

int download_percent(std::int64_t received, std::int64_t total) {
  return static_cast<int>(static_cast<double>(received) / static_cast<double>(total) * 100.0);
}

void run_update_installation(UpdateChecker& checker, AutoUpdater& updater, const InstallationReport& report,
                             std::stop_token stop) {
  try {
    const auto record =
        checker.get_update_info_dict(checker.settings().current_version, checker.settings().update_url, stop);
    if (stop.stop_requested()) return;
    const Json* url = record && record->contains("download_url") ? &(*record)["download_url"] : nullptr;
    if (url == nullptr || !url->is_string() || url->get_ref<const std::string&>().empty()) {
      report.install_error("Could not get update information");
      return;
    }
    // The manifest may name any release, and a signed older one is still signed: going back to
    // it would bring back whatever it had wrong.
    const std::string& current = checker.settings().current_version;
    const Json& version = record->contains("version") ? (*record)["version"] : Json();
    const std::string shown = version.is_string() ? version.get<std::string>() : version.dump();
    if (compare_version_value(current, version) != -1) {
      logger()->warn("Not installing version " + log_safe(shown) + ": it is not newer than " + current);
      report.install_error("Version " + shown + " is not newer than the running version " + current);
      return;
    }

    report.download_progress(0);
    const auto image = updater.download_update(
        url->get<std::string>(),
        [&](std::int64_t received, std::int64_t total) { report.download_progress(download_percent(received, total)); },
        stop);
    if (stop.stop_requested()) return;
    if (!image) {
      report.install_error("Download failed");
      return;
    }

    report.install_started();
    // The bundle in the image is held to the same versions: the manifest's word is not enough.
    const bool installed = updater.install_update(*image, {shown, current}, std::string(config::APP_NAME), stop);
    if (stop.stop_requested()) return;
    if (!installed) {
      report.install_error("Installation cancelled or failed");
      return;
    }
    report.install_complete();
    pause_for(std::chrono::milliseconds(500), stop);
    if (stop.stop_requested()) return;
    updater.relaunch_app(std::string(config::APP_NAME));
  } catch (const std::exception& error) {
    logger()->error("Update installation failed: " + log_safe(error.what()));
    report.install_error(error.what());
  }
}

}  // namespace vellumor::services
