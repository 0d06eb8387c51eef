#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the web-view platform.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/web_window.h"

namespace vellumor::gui::gtk {

// Used by the end-to-end test build only: scripts added to the page after it has loaded, and a
// page object window.vellumorTest whose call(name, argument) reaches these hooks (on the UI
// thread). "print" (a line to standard output) and "window_state" are always there.
struct GtkTestOptions {
  bool enabled = false;
  std::vector<std::string> page_scripts;
  std::map<std::string, std::function<nlohmann::ordered_json(const nlohmann::ordered_json&)>> hooks;
};

std::shared_ptr<WebviewPlatform> make_gtk_platform(GtkTestOptions test_options = {});

}  // namespace vellumor::gui::gtk
