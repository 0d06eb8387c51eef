#pragma once
// Percent-encoding of bytes, shared by form bodies and query strings, file: addresses and the
// targets of Office package relationships.

#include <optional>
#include <string>
#include <string_view>

namespace vellumor {

// ASCII letters, digits, "-._~" and the characters of also_keep stay as they are; a blank becomes
// blank_as when one is given; every other byte becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view text, std::string_view also_keep = {},
                           std::optional<char> blank_as = std::nullopt);

// The value of a hexadecimal digit of either case; -1 for any other character.
int hex_value(char c);

// Each "%XX" becomes its byte; a '%' without two hex digits after it stays as it is. With
// plus_as_blank (form bodies and query strings) a '+' is a blank. The bytes need not be UTF-8.
std::string percent_decode(std::string_view text, bool plus_as_blank = false);

}  // namespace vellumor
