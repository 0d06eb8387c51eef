#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumor {

// A safe, lower-case name for output files and folders, derived from a document, sheet or
// other name. Never empty; at most max_length code points.
std::string sanitize_filename(std::string_view name, std::size_t max_length = 200);

}  // namespace vellumor
