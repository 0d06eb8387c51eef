/*
 * Turns names of any kind into output names and into keys for comparing names without case. An
 * output name is made from the stem by mapping characters, collapsing underscores, trimming,
 * lower-casing and cutting to length, in that order, since each step works on what the one before
 * leaves. The byte limit and the caseless form are separate services that step through malformed
 * UTF-8 instead of rejecting it. ICU's indexes are 32-bit, so a name's size must fit in one.
 */
#include "core/filename.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/unicode_text.h"

namespace vellumor {
namespace {

// Letters and numbers of every script pass, but combining marks do not: an "e" followed by U+0301
// loses its accent here, while the single character U+00E9 is kept.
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
    // "Q&A (v-2) #1" becomes "QandA_v_2_num1": brackets vanish without leaving a separator, and
    // each continue goes on with the next character of the loop.
    switch (c) {
      case U' ': case U'\\': case U'-': out += '_'; continue;
      case U'(': case U')': case U'[': case U']': case U'{': case U'}': continue;
      case U'&': out += "and"; continue;
      case U'#': out += "num"; continue;
      default: break;
    }
    // The original bytes are copied, not re-encoded. Malformed input decodes to U+FFFD and is
    // dropped, so the result is well-formed UTF-8.
    if (c != 0xFFFD && is_kept(c)) {
      out.append(stem.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

// "a - b" arrives as "a___b" and leaves as "a_b". Working by bytes is enough, since '_' never
// occurs inside a multi-byte sequence.
std::string collapse_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_' && !out.empty() && out.back() == '_') continue;
    out += c;
  }
  return out;
}

// Decomposed, folded and decomposed again: folding can undo a decomposition (U+0345), and the
// second pass puts the marks back in their canonical order.
std::string caseless_utf8(std::string_view valid) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
  // The input has to be well-formed: fromUTF8 replaces bad bytes with U+FFFD, which would make
  // names that differ only in those bytes equal. caseless_name therefore passes only the stretches
  // between them.
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  if (U_SUCCESS(status)) text = decomposition->normalize(text, status);
  text.foldCase(U_FOLD_CASE_DEFAULT);
  if (U_SUCCESS(status)) text = decomposition->normalize(text, status);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string fit_name_bytes(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  std::size_t end = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // Here i is already past the character just read, and end still marks the last one that
    // fitted. For "aé" (3 bytes) and a limit of 2, i goes from 1 to 3, so "a" is returned; a first
    // character longer than the limit leaves an empty result.
    if (static_cast<std::size_t>(i) > max_bytes) break;
    end = static_cast<std::size_t>(i);
  }
  return std::string(name.substr(0, end));
}

std::string caseless_name(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // For pure ASCII, decomposition changes nothing and folding is plain lower-casing, so this
  // shortcut gives the same form as the full path.
  if (ascii) return text::ascii_lower(name);
  std::string out;
  out.reserve(name.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  int32_t valid_from = 0;
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0) continue;
    // Everything from valid_from up to the bad bytes is folded as one stretch, then the bad bytes
    // are copied. In "É\xFFa" the stretches are "É" and "a"; two bad sequences in a row just give
    // an empty stretch between them.
    const auto valid_length = static_cast<std::size_t>(start - valid_from);
    out += caseless_utf8(name.substr(static_cast<std::size_t>(valid_from), valid_length));
    out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    valid_from = i;
  }
  out += caseless_utf8(name.substr(static_cast<std::size_t>(valid_from)));
  return out;
}

std::string sanitize_filename(std::string_view name, std::size_t max_length) {
  const std::string_view stem = text::name_stem(text::final_component(name));
  std::string result = collapse_underscores(map_characters(stem));
  const auto first = result.find_first_not_of('_');
  if (first == std::string::npos) {
    result.clear();
  } else {
    // Since first was found, the search from the end finds something too: "__a_b_" has first 2 and
    // last 4, so 3 characters, "a_b", remain.
    result = result.substr(first, result.find_last_not_of('_') - first + 1);
  }
  result = text::to_lower(result);
  if (result.empty()) result = "unnamed";
  // Measured after lower-casing, which in Unicode can add code points, and after the fallback
  // name, which is held to the limit as well.
  if (text::code_point_count(result) > max_length) result = text::truncate_code_points(result, max_length);
  return result;
}

}  // namespace vellumor
