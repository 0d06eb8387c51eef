/*
 * Small conversions between worksheet text and the forms the readers use: cell references become
 * zero-based positions, plain decimals lose their padding, and escapes become UTF-8. No function
 * keeps state between calls; the two append functions add to whatever the caller's string already
 * holds. Unescaping works in two layers: escape_at recognises a single escape, while
 * append_unescaped walks the text and joins surrogate pairs that span two escapes.
 */
#include "formats/xlsx_text.h"

#include "core/percent_encoding.h"
#include "core/unicode_text.h"

namespace vellumor::xlsx {

std::optional<CellPosition> parse_cell_reference(std::string_view reference) {
  std::size_t i = 0;
  std::uint32_t column = 0;
  // Four letters at most keep column far from overflow; a fifth letter then fails the digit loop
  // below. "XFD" gives 24 * 676 + 6 * 26 + 4 = 16384, the last column allowed.
  while (i < reference.size() && i < 4) {
    char c = reference[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || column > kMaxColumns) return std::nullopt;
  std::uint32_t row = 0;
  const std::size_t digits_start = i;
  for (; i < reference.size(); ++i) {
    const char c = reference[i];
    // A ninth digit is refused, leading zeros included, so row stays at or below 99999999 and
    // cannot wrap before the range check.
    if (c < '0' || c > '9' || i - digits_start >= 8) return std::nullopt;
    row = row * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (i == digits_start || row == 0 || row > kMaxRows) return std::nullopt;
  return CellPosition{row - 1, column - 1};
}

bool append_plain_decimal(std::string& out, std::string_view value) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  const bool negative = !value.empty() && value[0] == '-';
  if (negative) ++i;
  const std::size_t whole_start = i;
  while (i < value.size() && is_digit(value[i])) ++i;
  const std::size_t whole_end = i;
  std::size_t fraction_start = i;
  std::size_t fraction_end = i;
  if (i < value.size() && value[i] == '.') {
    fraction_start = ++i;
    while (i < value.size() && is_digit(value[i])) ++i;
    fraction_end = i;
    if (fraction_end == fraction_start) return false;
  }
  if (i != value.size() || whole_end == whole_start) return false;
  std::size_t first = whole_start;
  while (first < whole_end && value[first] == '0') ++first;
  std::size_t last = fraction_end;
  while (last > fraction_start && value[last - 1] == '0') --last;
  const std::size_t whole_digits = whole_end - first;
  const std::size_t fraction_digits = last - fraction_start;
  if (whole_digits == 0 && fraction_digits == 0) return false;  // zero: "-0" shows as "0"
  std::size_t leading_zeros = 0;  // of the fraction, for a number below 1
  // The loop needs no bound: trailing zeros are already cut and zero has returned, so a non-zero
  // digit must follow.
  if (whole_digits == 0) {
    while (value[fraction_start + leading_zeros] == '0') ++leading_zeros;
  }
  // "0.00120" keeps the fraction "0012": four digits less two leading zeros make two significant
  // ones, and the result is "0.0012".
  const std::size_t significant = whole_digits > 0 ? whole_digits + fraction_digits : fraction_digits - leading_zeros;
  // 15 digits always survive a double unchanged, so no shorter text reads back as the same number;
  // below a millionth number_text switches to scientific notation.
  if (significant > 15 || leading_zeros >= 6) return false;
  // Nothing is appended before this point, which is how a refusal leaves out unchanged.
  if (negative) out += '-';
  if (whole_digits == 0) {
    out += '0';
  } else {
    out.append(value.substr(first, whole_digits));
  }
  if (fraction_digits > 0) {
    out += '.';
    out.append(value.substr(fraction_start, fraction_digits));
  }
  return true;
}

namespace {

// The code unit of an escape "_xHHHH_" starting at text[i], or -1.
long escape_at(std::string_view text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
  long value = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

void append_unescaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto underscore = text.find("_x", i);
    if (underscore == std::string_view::npos) break;
    out.append(text.substr(i, underscore - i));
    long unit = escape_at(text, underscore);
    if (unit < 0) {
      // No escape after all: the two characters are copied as they are and the search goes on
      // behind them.
      out.append("_x");
      i = underscore + 2;
      continue;
    }
    // Decoded output is never scanned again: "_x005F_x000D_" yields "_" and then the literal
    // "x000D_".
    i = underscore + 7;
    char32_t code_point = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = escape_at(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        // Only the lone high surrogate is replaced; i stays put, so whatever follows is read in
        // its own right.
        code_point = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code_point = 0xFFFD;
    }
    vellumor::text::append_utf8(out, code_point);
  }
  out.append(text.substr(i));
}

}  // namespace vellumor::xlsx
