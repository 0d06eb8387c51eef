#pragma once
// UTF-8 checks for texts that arrive from the network.

#include <string>
#include <string_view>

namespace vellumor::services {

bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (the usual decoder's choice).
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace vellumor::services
