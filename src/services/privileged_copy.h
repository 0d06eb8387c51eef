#pragma once
// The one shell command of the self-update that runs with administrator rights: it replaces the
// installed bundle with the new one. Built for `osascript -e`, with every path quoted for the
// shell and the whole command then escaped for an AppleScript string literal.

#include <filesystem>
#include <string>
#include <string_view>

namespace vellumor::services {

// One shell word holding exactly the text: single quotes, an embedded ' as '\''.
std::string shell_quote(std::string_view text);

// The text as an AppleScript string literal: between double quotes, with \ and " escaped.
std::string applescript_string(std::string_view text);

// rm -rf DESTINATION && cp -R BUNDLE APPLICATIONS_FOLDER/
std::string replace_bundle_command(const std::filesystem::path& bundle, const std::filesystem::path& destination,
                                   const std::filesystem::path& applications_folder);

// do shell script "..." with administrator privileges
std::string privileged_script(std::string_view shell_command);

}  // namespace vellumor::services
