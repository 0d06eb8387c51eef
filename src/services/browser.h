#pragma once
// Opening an address in the system's default web browser.

#include <string>
#include <string_view>

namespace vellumor::services {

// "open" on macOS, "explorer" on Windows, "xdg-open" elsewhere.
std::string browser_opener(std::string_view os_name);

// True for http and https addresses (scheme in any letter case) with something after "//".
bool is_web_address(std::string_view url);

// Starts the OS's opener with the address and does not wait. Throws platform::ProcessError when
// the opener cannot be started.
void open_in_browser(std::string_view os_name, const std::string& url);

}  // namespace vellumor::services
