/*
 * Walks the bytes one sequence at a time to check or repair UTF-8. One private function judges the
 * sequence at a position and reports either its length or how far to skip; the validity check
 * stops at the first failure, while the replacing function writes U+FFFD and goes on after the
 * skipped bytes. Either way the position grows by at least one, so the loops end.
 */
#include "services/utf8.h"

#include <cstdint>

namespace vellumor::services {
namespace {

// Length of the well-formed sequence at position, or 0 with skip set to the length of the
// maximal ill-formed subpart (at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t position, std::size_t& skip) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // The lead byte is read without a bounds check, so position must be below bytes.size().
  const std::uint8_t lead = byte(position);
  skip = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 to E0 9F would be overlong forms of shorter sequences. F0 has the same rule with 90,
    // and F4 stops at 8F because U+10FFFF is the last code point.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (position + i >= bytes.size()) {
      skip = i;
      return 0;
    }
    const std::uint8_t next = byte(position + i);
    const std::uint8_t lower = i == 1 ? low : 0x80;
    const std::uint8_t upper = i == 1 ? high : 0xBF;
    if (next < lower || next > upper) {
      // For E2 82 41 the third byte fails with i = 2, so two bytes are skipped and 41 is read
      // again as a character of its own.
      skip = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t position) {
  std::size_t skip = 0;
  return sequence_length(bytes, position, skip);
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t position = 0;
  while (position < bytes.size()) {
    std::size_t skip = 0;
    const std::size_t length = sequence_length(bytes, position, skip);
    if (length == 0) return false;
    position += length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    std::size_t skip = 0;
    const std::size_t length = sequence_length(bytes, position, skip);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      position += skip;
    } else {
      out.append(bytes.substr(position, length));
      position += length;
    }
  }
  return out;
}

}  // namespace vellumor::services
