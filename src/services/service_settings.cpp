/*
 * Gathers each service's own defaults into one value.
 */
#include "services/service_settings.h"

#include "services/browser.h"

namespace vellumor::services {

ServiceSettings default_service_settings(const std::string& os_name) {
  ServiceSettings settings;
  settings.update_check = default_update_check_settings();
  settings.installer = default_installer_settings(os_name);
  settings.sign_in = default_sign_in_settings();
  // Captures os_name by value, since the function is kept after the caller's string may be gone.
  settings.open_browser = [os_name](const std::string& url) { open_in_browser(os_name, url); };
  return settings;
}

}  // namespace vellumor::services
