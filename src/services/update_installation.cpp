#include "services/update_installation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/log.h"

namespace vellumor::services {
namespace {

// The thread belongs to the window's script API object and logs under its name.
log::Logger logger() { return log::get("gui.webview_app"); }

void pause(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });
}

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
    const bool installed = updater.install_update(*image, "Vellumor", stop);
    if (stop.stop_requested()) return;
    if (!installed) {
      report.install_error("Installation cancelled or failed");
      return;
    }
    report.install_complete();
    pause(std::chrono::milliseconds(500), stop);
    if (stop.stop_requested()) return;
    updater.relaunch_app("Vellumor");
  } catch (const std::exception& error) {
    logger()->error(std::string("Update installation failed: ") + error.what());
    report.install_error(error.what());
  }
}

}  // namespace vellumor::services
