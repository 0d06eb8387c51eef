#pragma once
// Text helpers that must be right for all of Unicode, not just ASCII (ICU underneath).
// All texts are UTF-8; invalid sequences are treated as U+FFFD.

#include <string>
#include <string_view>

namespace vellumor::text {

// Appends the UTF-8 form of a code point (at most U+10FFFF; the caller has checked it).
inline void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The text after the last path separator ('/'; on Windows also '\').
std::string_view final_component(std::string_view path);

// A name without its last dot-suffix, unless what precedes that dot is empty or only dots.
std::string_view name_stem(std::string_view name);

std::string ascii_lower(std::string_view text);

// Full Unicode lower-casing (one code point may become several).
std::string to_lower(std::string_view text);

// Removes leading and trailing white space, every Unicode white-space character counting.
std::string trim(std::string_view text);

// True when the text holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// True when the bytes are well-formed UTF-8 (no surrogates, no code point past U+10FFFF).
bool is_utf8(std::string_view text);

// Number of Unicode code points.
std::size_t code_point_count(std::string_view text);

// The first max_code_points code points.
std::string truncate_code_points(std::string_view text, std::size_t max_code_points);

// A text quoted the way a Python-style literal shows it: single quotes unless the text holds an
// apostrophe and no double quote; backslash escapes for \\, \t, \n, \r, the chosen quote and
// every non-printable character (\xNN, \uNNNN, \UNNNNNNNN).
std::string quoted_literal(std::string_view text);

}  // namespace vellumor::text
