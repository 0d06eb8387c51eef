#pragma once
// The page's side of the bridge, injected before any page script runs.

#include <string>
#include <vector>

namespace vellumor::gui::gtk {

// Message channels between page and back end.
inline constexpr const char* API_CHANNEL = "vellumorApi";
inline constexpr const char* DOCUMENT_CHANNEL = "vellumorDocument";
inline constexpr const char* TEST_CHANNEL = "vellumorTest";

// Defines window.api: one method per name, each returning a Promise of the back end's answer
// (rejected with the back end's error message), and the document-event relay that the back end
// switches on per event type.
std::string bridge_script(const std::vector<std::string>& method_names);

// Script that switches the relay on for one event type; harmless where the bridge is missing.
std::string listen_script(const std::string& event_type, int debounce_ms);

// Defines window.vellumorTest.call(name, argument) for the test build.
std::string test_bridge_script();

}  // namespace vellumor::gui::gtk
