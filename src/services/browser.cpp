/*
 * Picks the opener program for an OS name and starts it with the address as its one argument.
 * open_in_browser passes on whatever it is given, so a caller that wants web pages only asks
 * is_web_address first.
 */
#include "services/browser.h"

#include "core/unicode_text.h"
#include "platform/process_runner.h"

namespace vellumor::services {

std::string browser_opener(std::string_view os_name) {
  if (os_name == "Darwin") return "open";
  if (os_name == "Windows") return "explorer";
  return "xdg-open";
}

bool is_web_address(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = text::ascii_lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = url.substr(colon + 1);
  return rest.starts_with("//") && rest.size() > 2;
}

void open_in_browser(std::string_view os_name, const std::string& url) {
  platform::start_detached({browser_opener(os_name), url});
}

}  // namespace vellumor::services
