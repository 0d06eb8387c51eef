#pragma once
// UTF-8 checks for texts that arrive from the network.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumor::services {

bool is_valid_utf8(std::string_view bytes);

// The length of the well-formed sequence that starts at position, 0 when it is ill-formed.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t position);

// The bytes with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (the usual decoder's choice).
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace vellumor::services
