/*
 * Fetches the update manifest, turns it into a version comparison and keeps the resulting record
 * for a while. get_update_info_dict answers from the cache or calls check_for_updates, which does
 * the request and touches no shared state beyond the settings. Failures of the request, the text
 * or the JSON are logged there and come back as an absent value, so the caching layer needs no
 * error handling of its own. The mutex covers just the cached record and its time.
 */
#include "services/update_checker.h"

#include "config.h"
#include "core/log.h"
#include "services/http_client.h"
#include "services/log_text.h"
#include "services/utf8.h"
#include "services/version.h"

namespace vellumor::services {
namespace {

log::Logger logger() { return log::get("utils.update_checker"); }

// Failures that are neither the request's nor the JSON reader's.
class UnexpectedAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

double system_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A manifest's value for the log.
std::string shown(const Json& value) { return log_safe(value.is_string() ? value.get<std::string>() : value.dump()); }

// The fallback stands in for an absent key only; a key holding null or another type is passed on
// as it is.
Json value_or(const Json& manifest, const char* key, const char* fallback) {
  const auto found = manifest.find(key);
  return found == manifest.end() ? Json(fallback) : *found;
}

}  // namespace

UpdateCheckSettings default_update_check_settings() {
  UpdateCheckSettings settings;
  settings.update_url = std::string(config::UPDATE_URL);
  settings.current_version = std::string(config::APP_VERSION);
  return settings;
}

Json update_record(const UpdateInfo& info) {
  // Json is the ordered kind, so the order of these assignments is the order of the keys in the
  // output.
  Json record = Json::object();
  record["version"] = info.version;
  record["download_url"] = info.download_url;
  record["release_notes"] = info.release_notes;
  record["is_newer"] = info.is_newer;
  return record;
}

// An empty clock is replaced by the system one, so clock_ can be called without a test.
UpdateChecker::UpdateChecker(UpdateCheckSettings settings, WallClock clock)
    : settings_(std::move(settings)), clock_(clock ? std::move(clock) : WallClock(system_seconds)) {}

std::optional<UpdateInfo> UpdateChecker::check_for_updates(std::string_view current_version, std::string_view update_url,
                                                           std::stop_token stop) const {
  const std::string address = update_url.empty() ? settings_.update_url : std::string(update_url);
  logger()->debug("Checking for updates at: " + log_safe(address));
  try {
    if (address.empty()) throw UnexpectedAnswer("no update address is configured");
    HttpRequest request;
    request.url = address;
    request.user_agent = "Vellumor-UpdateChecker";
    request.connect_timeout = settings_.timeout;
    request.read_timeout = settings_.timeout;
    request.deadline = settings_.deadline;
    request.loopback_http_allowed = settings_.loopback_http_allowed;
    request.stop = stop;
    const HttpResponse response = http_request(request);

    // Tested ahead of the reader, so bad bytes are logged as an unexpected answer and not as a
    // parse failure.
    if (!is_valid_utf8(response.body)) throw UnexpectedAnswer("the manifest is not valid UTF-8");
    Json manifest;
    try {
      // A byte-order mark is not JSON, though the reader would skip it.
      if (response.body.starts_with("\xEF\xBB\xBF")) throw std::invalid_argument("unexpected UTF-8 byte-order mark");
      manifest = Json::parse(response.body);
    } catch (const std::exception& error) {
      // The reader's message quotes the text it stopped at.
      logger()->warn("Failed to parse update manifest: " + log_safe(error.what()));
      return std::nullopt;
    }
    // Looking up a key in an array finds nothing, so without this test a manifest of [] would pass
    // as version 0.0.0.
    if (!manifest.is_object()) throw UnexpectedAnswer("the manifest is a JSON " + std::string(manifest.type_name()) + ", not an object");

    UpdateInfo info;
    info.version = value_or(manifest, "version", "0.0.0");
    info.download_url = value_or(manifest, "download_url", "");
    info.release_notes = value_or(manifest, "release_notes", "");
    // Only -1, the running version being the older one, counts as an update; every other result is
    // logged as up to date.
    info.is_newer = compare_version_value(current_version, info.version) == -1;
    if (info.is_newer) {
      logger()->info("Update available: " + std::string(current_version) + " -> " + shown(info.version));
    } else {
      logger()->debug("App is up to date (current: " + std::string(current_version) + ", remote: " + shown(info.version) + ")");
    }
    return info;
  } catch (const HttpError& error) {
    // A stop was asked for by the caller, so it is logged at debug level, while the other kinds
    // are warnings. All of them leave the switch for the absent result at the end.
    switch (error.kind()) {
      case HttpFailure::cannot_send:
        logger()->warn("Failed to check for updates (network error): " + log_safe(error.what()));
        break;
      case HttpFailure::stopped:
        logger()->debug("Update check stopped");
        break;
      case HttpFailure::transfer:
        logger()->warn("Unexpected error checking for updates: " + log_safe(error.what()));
        break;
    }
  } catch (const std::exception& error) {
    logger()->warn("Unexpected error checking for updates: " + log_safe(error.what()));
  }
  return std::nullopt;
}

std::optional<Json> UpdateChecker::get_update_info_dict(std::string_view current_version, std::string_view update_url,
                                                        std::stop_token stop) {
  // Read before the request, so the record's age includes the time the check took: one begun at
  // 1000 and finished at 1010 is served until just before 1300.
  const double now = clock_();
  {
    // The inner block releases the lock before the request, so a slow server does not hold up
    // other callers. Two callers that both miss the cache each send a request, and the later one
    // to finish sets the cache.
    std::lock_guard lock(mutex_);
    if (_last_check_time && _cached_result && now - *_last_check_time < _CACHE_DURATION) {
      logger()->debug("Returning cached update check result");
      return *_cached_result;
    }
  }
  const std::optional<UpdateInfo> info = check_for_updates(current_version, update_url, stop);
  std::shared_ptr<const Json> record;
  if (info) record = std::make_shared<const Json>(update_record(*info));
  std::lock_guard lock(mutex_);
  _last_check_time = now;
  // After a failure this stores null, which drops any earlier record and makes the next call check
  // again at once, whatever the time stored above.
  _cached_result = record;
  if (!record) return std::nullopt;
  return *record;
}

std::shared_ptr<UpdateChecker> UpdateChecker::process_wide() {
  // A local static is initialised once even when threads arrive together, so all callers share one
  // cache.
  static const auto checker = std::make_shared<UpdateChecker>(default_update_check_settings());
  return checker;
}

}  // namespace vellumor::services
