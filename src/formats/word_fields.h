#pragma once
// What a Word field's code says that the Markdown keeps, whatever the file format: the target of
// a hyperlink.

#include <optional>
#include <string>
#include <string_view>

namespace vellumor::formats {

// For a HYPERLINK field's code, its target: the address, or "" for a link to a place in the
// document alone (\l). Nothing for any other field.
std::optional<std::string> hyperlink_target(std::string_view code);

}  // namespace vellumor::formats
