#pragma once
// The update check: fetches the update manifest, compares its version with the running one, and
// keeps the latest successful answer for 300 seconds so that repeated checks cost nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellumor::services {

using Json = nlohmann::ordered_json;

struct UpdateCheckSettings {
  // The manifest's address; config::UPDATE_URL by default.
  std::string update_url;
  // The running version; config::APP_VERSION by default.
  std::string current_version;
  // For connecting and for each wait for data.
  std::chrono::milliseconds timeout{5000};
  // For the whole request: a manifest is a few hundred bytes.
  std::chrono::milliseconds deadline{std::chrono::seconds(15)};
  // The manifest says which release to install, so it is fetched over https only; tests set this
  // for their stand-in servers, which speak plain http on 127.0.0.1.
  bool loopback_http_allowed = false;
};

UpdateCheckSettings default_update_check_settings();

// The manifest's values as it holds them (a null stays null), and whether its version is newer.
struct UpdateInfo {
  Json version;
  Json download_url;
  Json release_notes;
  bool is_newer = false;
};

// {"version", "download_url", "release_notes", "is_newer"} in this order.
Json update_record(const UpdateInfo& info);

class UpdateChecker {
 public:
  // Wall-clock seconds; the cache is measured on it.
  using WallClock = std::function<double()>;

  explicit UpdateChecker(UpdateCheckSettings settings, WallClock clock = {});

  // One real check against update_url (the configured address when empty). Absent on any
  // failure, which is logged as one warning. Never throws.
  std::optional<UpdateInfo> check_for_updates(std::string_view current_version, std::string_view update_url = {},
                                              std::stop_token stop = {}) const;

  // The update record, from the cache while the last successful check is younger than 300 s.
  // The cache is not keyed: within that time every caller gets the stored record.
  std::optional<Json> get_update_info_dict(std::string_view current_version, std::string_view update_url = {},
                                           std::stop_token stop = {});

  const UpdateCheckSettings& settings() const { return settings_; }

  // The checker the program's callers share, with the configured settings.
  static std::shared_ptr<UpdateChecker> process_wide();

  static constexpr double _CACHE_DURATION = 300.0;

 private:
  UpdateCheckSettings settings_;
  WallClock clock_;
  std::mutex mutex_;  // guards the two cache fields; never held during a request
  std::optional<double> _last_check_time;
  std::shared_ptr<const Json> _cached_result;
};

}  // namespace vellumor::services
