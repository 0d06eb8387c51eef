#pragma once
// Percent-encoding of bytes, shared by form bodies and query strings and by file: addresses.

#include <optional>
#include <string>
#include <string_view>

namespace vellumor {

// ASCII letters, digits, "-._~" and the characters of also_keep stay as they are; a blank becomes
// blank_as when one is given; every other byte becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view text, std::string_view also_keep = {},
                           std::optional<char> blank_as = std::nullopt);

}  // namespace vellumor
