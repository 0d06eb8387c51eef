/*
 * Makes any bytes fit to stand within one log line. The text is walked one UTF-8 sequence at a
 * time: malformed bytes, control characters and the Unicode line and paragraph separators become
 * backslash escapes, and the rest is copied unchanged.
 */
#include "services/log_text.h"

#include <cstdint>
#include <cstdio>

#include "services/utf8.h"

namespace vellumor::services {
namespace {

void append_escape(std::string& out, const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

// The code point of a well-formed sequence.
std::uint32_t code_point(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(sequence[i])); };
  switch (sequence.size()) {
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    default: return byte(0);
  }
}

}  // namespace

std::string log_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t length = utf8_sequence_length(text, position);
    if (length == 0) {
      // Only one byte is skipped, so a well-formed sequence right behind a bad byte is still
      // recognised.
      append_escape(out, "\\x%02x", static_cast<std::uint8_t>(text[position]));
      ++position;
      continue;
    }
    const std::string_view sequence = text.substr(position, length);
    position += length;
    const std::uint32_t point = code_point(sequence);
    if (point == '\n') {
      out += "\\n";
    } else if (point == '\r') {
      out += "\\r";
    } else if (point == '\t') {
      out += "\\t";
    } else if (point < 0x20 || point == 0x7F) {
      append_escape(out, "\\x%02x", point);
    } else if ((point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029) {
      append_escape(out, "\\u%04x", point);
    } else {
      out += sequence;
    }
  }
  return out;
}

}  // namespace vellumor::services
