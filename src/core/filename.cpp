#include "core/filename.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/unicode_text.h"

namespace vellumor {
namespace {

bool is_kept(UChar32 c) {
  if (c == U'_') return true;
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// Steps 2-6 of the naming rule in one pass: each replacement yields only kept characters or '_',
// so doing them per character gives the same result as doing them one after another.
std::string map_characters(std::string_view stem) {
  std::string out;
  out.reserve(stem.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(stem.data());
  const auto length = static_cast<int32_t>(stem.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    switch (c) {
      case U' ': case U'\\': case U'-': out += '_'; continue;
      case U'(': case U')': case U'[': case U']': case U'{': case U'}': continue;
      case U'&': out += "and"; continue;
      case U'#': out += "num"; continue;
      default: break;
    }
    if (c != 0xFFFD && is_kept(c)) {
      out.append(stem.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::string collapse_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_' && !out.empty() && out.back() == '_') continue;
    out += c;
  }
  return out;
}

}  // namespace

std::string sanitize_filename(std::string_view name, std::size_t max_length) {
  const std::string_view stem = text::name_stem(text::final_component(name));
  std::string result = collapse_underscores(map_characters(stem));
  const auto first = result.find_first_not_of('_');
  if (first == std::string::npos) {
    result.clear();
  } else {
    result = result.substr(first, result.find_last_not_of('_') - first + 1);
  }
  result = text::to_lower(result);
  if (result.empty()) result = "unnamed";
  if (text::code_point_count(result) > max_length) result = text::truncate_code_points(result, max_length);
  return result;
}

}  // namespace vellumor
