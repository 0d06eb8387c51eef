/*
 * Rewrites text so that it stays on one line and sends no control characters to a terminal. Both
 * public functions run the same scan, which decodes one UTF-8 sequence at a time and either copies
 * or escapes it; they differ only in the treatment of malformed bytes.
 */
#include "core/line_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vellumor::text {
namespace {

enum class StrayBytes { escaped, kept_unless_c1 };

void append_escape(std::string& out, const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

bool is_plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
}

std::string escaped(std::string_view text, StrayBytes stray) {
  // Most names and messages are plain ASCII: they are copied without being decoded.
  if (is_plain_ascii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t position = 0;
  while (position < text.size()) {
    // At most one sequence's bytes are handed over, so the index fits ICU's 32 bits whatever the
    // text's length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + position);
    const auto available = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - position));
    std::int32_t length = 0;
    UChar32 point = 0;
    // Moves on by at least one byte even when the sequence is malformed, so the loop ends. A
    // sequence cut off by the end of the text gives a negative point.
    U8_NEXT(bytes, length, available, point);
    const std::string_view sequence = text.substr(position, static_cast<std::size_t>(length));
    position += static_cast<std::size_t>(length);
    if (point < 0) {
      for (const char c : sequence) {
        const auto byte = static_cast<unsigned char>(c);
        // Judged byte by byte: for a stray E2 82, line_safe keeps E2 and writes \x82, while
        // log_safe writes \xe2\x82.
        if (stray == StrayBytes::escaped || byte <= 0x9F) {
          append_escape(out, "\\x%02x", byte);
        } else {
          out += c;
        }
      }
    } else if (point == '\n') {
      out += "\\n";
    } else if (point == '\r') {
      out += "\\r";
    } else if (point == '\t') {
      out += "\\t";
    } else if (point < 0x20 || point == 0x7F) {
      append_escape(out, "\\x%02x", static_cast<unsigned>(point));
    } else if ((point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029) {
      append_escape(out, "\\u%04x", static_cast<unsigned>(point));
    } else {
      out += sequence;
    }
  }
  return out;
}

}  // namespace

std::string log_safe(std::string_view text) { return escaped(text, StrayBytes::escaped); }

std::string line_safe(std::string_view text) { return escaped(text, StrayBytes::kept_unless_c1); }

}  // namespace vellumor::text
