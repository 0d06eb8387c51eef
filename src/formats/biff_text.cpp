/*
 * Turns the strings of workbook records into UTF-8. Utf8Builder appends 8-bit or 16-bit characters
 * to a caller's string and remembers a high surrogate between calls, so finish() must follow the
 * last piece. The two read functions take a length, decode what the body really holds, and return
 * the offset where the next field starts; lengths that reach too far are cut to the body's end.
 */
#include "formats/biff_text.h"

#include <algorithm>

#include "core/unicode_text.h"
#include "formats/codepage_text.h"

namespace vellumor::xls {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Utf8Builder::append_code_point(std::uint32_t code_point) { vellumor::text::append_utf8(out_, code_point); }

void Utf8Builder::append_latin1(std::span<const std::uint8_t> bytes) {
  // A high surrogate still waiting can't pair with an 8-bit character, so it is settled first to
  // keep the output in order.
  finish();
  std::size_t ascii_from = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] < 0x80) continue;
    // ASCII stretches are copied whole, and only bytes from 0x80 up are converted. For 41 E9 42
    // this copies "A", writes E9 as two UTF-8 bytes, and leaves "B" to the append after the loop.
    out_.append(reinterpret_cast<const char*>(bytes.data() + ascii_from), i - ascii_from);
    append_code_point(bytes[i]);
    ascii_from = i + 1;
  }
  out_.append(reinterpret_cast<const char*>(bytes.data() + ascii_from), bytes.size() - ascii_from);
}

void Utf8Builder::append_utf16le(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (pending_high_ != 0) {
      if (is_low_surrogate(unit)) {
        // Each half gives 10 bits: D83D and DE00 make 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_code_point(0x10000 + ((std::uint32_t{pending_high_} - 0xD800) << 10) + (unit - 0xDC00u));
        pending_high_ = 0;
        continue;
      }
      // The lone high surrogate is replaced, but the current unit is still handled below, as it
      // may be an ordinary character or a new high surrogate.
      append_code_point(kReplacement);
      pending_high_ = 0;
    }
    if (is_high_surrogate(unit)) {
      pending_high_ = unit;
    } else if (is_low_surrogate(unit)) {
      append_code_point(kReplacement);
    } else {
      append_code_point(unit);
    }
  }
}

void Utf8Builder::finish() {
  if (pending_high_ != 0) {
    append_code_point(kReplacement);
    pending_high_ = 0;
  }
}

namespace {

// Expects a count_size of 1 or 2. When the count itself is cut off, at moves to the end and the
// string reads as empty.
std::size_t read_count(std::span<const std::uint8_t> body, std::size_t& at, int count_size) {
  if (body.size() < at + static_cast<std::size_t>(count_size)) {
    at = body.size();
    return 0;
  }
  const std::size_t count = count_size == 1 ? body[at] : static_cast<std::size_t>(body[at] | (body[at + 1] << 8));
  at += static_cast<std::size_t>(count_size);
  return count;
}

}  // namespace

std::size_t read_biff8_string(std::span<const std::uint8_t> body, std::size_t at, int count_size, std::string& out) {
  const std::size_t count = read_count(body, at, count_size);
  if (at >= body.size()) return body.size();
  const std::uint8_t flags = body[at++];
  // Rich-text runs and phonetic data, when flagged, are counted before the characters and stored
  // after them.
  std::size_t trailing = 0;
  if ((flags & 0x08) != 0 && at + 2 <= body.size()) {
    trailing += std::size_t{4} * static_cast<std::size_t>(body[at] | (body[at + 1] << 8));
    at += 2;
  }
  if ((flags & 0x04) != 0 && at + 4 <= body.size()) {
    trailing += std::size_t{body[at]} | (std::size_t{body[at + 1]} << 8) | (std::size_t{body[at + 2]} << 16) |
                (std::size_t{body[at + 3]} << 24);
    at += 4;
  }
  const std::size_t width = (flags & 0x01) != 0 ? 2 : 1;
  // Rounded down to whole characters: 5 wide characters need 10 bytes, but with 7 left only 6 are
  // read.
  const std::size_t bytes = std::min(count * width, (body.size() - at) / width * width);
  Utf8Builder text(out);
  if (width == 2) {
    text.append_utf16le(body.subspan(at, bytes));
  } else {
    text.append_latin1(body.subspan(at, bytes));
  }
  text.finish();
  at += bytes;
  // The trailing size comes from the data, so it is limited to what is left before it is added.
  return std::min(body.size(), at + std::min(trailing, body.size() - at));
}

// Here the count is in bytes, with no flag byte after it; the code page decides how they become
// characters.
std::size_t read_byte_string(std::span<const std::uint8_t> body, std::size_t at, int count_size,
                             const CodepageText& codepage, std::string& out) {
  const std::size_t count = read_count(body, at, count_size);
  const std::size_t bytes = std::min(count, body.size() - at);
  codepage.append(out, body.subspan(at, bytes));
  return at + bytes;
}

}  // namespace vellumor::xls
