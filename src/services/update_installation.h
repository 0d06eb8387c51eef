#pragma once
// The installation thread's steps: the update record (from the check's cache when it is fresh),
// the download with its progress, the installation and the relaunch, each outcome told to the
// page through the report's functions.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "services/auto_updater.h"
#include "services/update_checker.h"

namespace vellumor::services {

struct InstallationReport {
  std::function<void(int percent)> download_progress;
  std::function<void()> install_started;
  std::function<void()> install_complete;
  std::function<void(const std::string& message)> install_error;
};

// received / total in double precision, times 100, truncated: 29 of 100 gives 28.
int download_percent(std::int64_t received, std::int64_t total);

// Installs the release the manifest names when it is newer than the running version. A stop
// ends it without a report.
// Never throws.
void run_update_installation(UpdateChecker& checker, AutoUpdater& updater, const InstallationReport& report,
                             std::stop_token stop);

}  // namespace vellumor::services
