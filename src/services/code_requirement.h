#pragma once
// Who must have signed an update: a code requirement for `codesign --verify -R=...`, either the
// running application's own designated requirement, as `codesign -d -r-` prints it, or one that
// names an Apple team. An intact signature alone says nothing about who made it.

#include <optional>
#include <string>
#include <string_view>

namespace vellumor::services {

// The text after "designated => " on its line of `codesign -d -r-` output (codesign marks a
// requirement it made up itself with "# "); absent when there is none.
std::optional<std::string> designated_requirement(std::string_view codesign_output);

// Code signed by Apple's certificate chain for the team. Throws std::invalid_argument when the
// identifier is not a team identifier (letters and digits only), which would otherwise become
// part of the requirement's text.
std::string team_requirement(std::string_view team_identifier);

}  // namespace vellumor::services
