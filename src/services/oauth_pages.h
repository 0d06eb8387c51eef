#pragma once
// The small pages the browser tab shows when it comes back to the loopback server.

#include <string>
#include <string_view>

namespace vellumor::services {

// &, <, >, " and ' as character references.
std::string html_escape(std::string_view text);

std::string success_page();
// The error text is escaped here.
std::string error_page(std::string_view error_text);

}  // namespace vellumor::services
