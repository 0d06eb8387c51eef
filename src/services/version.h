#pragma once
// Release versions as the update manifest writes them: dotted numbers, optionally after "v".

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellumor::services {

// At most three integers (major, minor, patch); fewer when the text has fewer fields. Any taken
// field that is not a decimal integer makes the whole version 0.0.0. Never fails.
std::vector<long long> parse_version(std::string_view version_str);
// A manifest's version value: text as above, anything else 0.0.0.
std::vector<long long> parse_version_value(const nlohmann::ordered_json& version);

// -1 when current is older than remote, 0 when equal, 1 when newer. A version that is a prefix
// of the other is the older one (1.2 < 1.2.0).
int compare_versions(std::string_view current, std::string_view remote);
int compare_version_value(std::string_view current, const nlohmann::ordered_json& remote);

}  // namespace vellumor::services
