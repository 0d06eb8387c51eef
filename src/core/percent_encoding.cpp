/*
 * Turns bytes into %XX text and back, one byte at a time and with no notion of characters, so a
 * UTF-8 letter of two bytes becomes two triplets. Decoding reads its digits through hex_value and
 * takes either case.
 */
#include "core/percent_encoding.h"

namespace vellumor {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view also_keep, std::optional<char> blank_as) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char raw : text) {
    // Unsigned, so that a byte from 0x80 up still indexes kHex within 0 to 15: 0xE9 gives 14 and
    // 9, hence "%E9".
    const auto c = static_cast<unsigned char>(raw);
    if (unreserved(c) || also_keep.find(raw) != std::string_view::npos) {
      out += raw;
    } else if (c == ' ' && blank_as) {
      out += *blank_as;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text, bool plus_as_blank) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_as_blank) {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, a '+', which plus_as_blank does not touch again.
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

}  // namespace vellumor
