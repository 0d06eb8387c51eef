#pragma once
// Everything the online services take from outside: addresses, credentials, timeouts, programs,
// folders and how an address reaches the browser. The program uses the build's settings, https
// only; tests point the addresses at servers on 127.0.0.1, allow plain http to them
// (loopback_http_allowed in each part) and point the programs at stand-ins.

#include <functional>
#include <string>

#include "services/auto_updater.h"
#include "services/google_signin.h"
#include "services/update_checker.h"

namespace vellumor::services {

struct ServiceSettings {
  UpdateCheckSettings update_check;
  InstallerSettings installer;
  SignInSettings sign_in;
  // Opens an address in the browser; throws when it cannot.
  std::function<void(const std::string& url)> open_browser;
};

// The build's settings for the given OS.
ServiceSettings default_service_settings(const std::string& os_name);

}  // namespace vellumor::services
