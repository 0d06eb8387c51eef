/*
 * Decodes the two kinds of text atom into UTF-8. The record's type picks the decoder; each decoder
 * sizes a string for the worst case, lets put_character write through a raw pointer, then trims
 * the string to what was written. Both go through that one function, so line breaks and control
 * characters come out alike.
 */
#include "formats/ppt_text.h"

namespace vellumor::formats::ppt {

namespace {

// Writes the character's UTF-8 form at out, or nothing for a character shown text does not
// hold; returns the end. The buffer has room for 4 bytes.
char* put_character(char* out, char32_t code_point) {
  // Each of the three gives its own '\n', so "\r\n" comes out as two.
  if (code_point == U'\r' || code_point == U'\v' || code_point == U'\n') {
    *out++ = '\n';
  } else if (code_point < 0x80) {
    if (code_point == U'\t' || (code_point >= 0x20 && code_point != 0x7F)) *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    if (code_point < 0xA0) return out;  // C1 controls
    *out++ = static_cast<char>(0xC0 | (code_point >> 6));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code_point >> 12));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code_point >> 18));
    *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

}  // namespace

std::string utf16_text(Bytes bytes) {
  // The division drops an odd last byte, so no unit is read past the end.
  const std::size_t units = bytes.size() / 2;
  // At most 3 bytes a unit; a pair of surrogates gives 4 for its 2 units.
  std::string text(units * 3, '\0');
  char* out = text.data();
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = u16_at(bytes, 2 * i);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Zero stands for no partner: a low surrogate coming first, or a high one at the end.
      const char32_t low = unit <= 0xDBFF && i + 1 < units ? u16_at(bytes, 2 * (i + 1)) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, four bytes of UTF-8.
        out = put_character(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      } else {
        // i is not moved past the next unit, which is then read on its own.
        out = put_character(out, 0xFFFD);
      }
      continue;
    }
    out = put_character(out, unit);
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string byte_text(Bytes bytes) {
  // Two bytes each are enough, since the highest value, 0xFF, is below 0x800.
  std::string text(bytes.size() * 2, '\0');
  char* out = text.data();
  for (const std::uint8_t byte : bytes) out = put_character(out, byte);
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string text_of(const Record& record) {
  if (record.header.type == record_type::kTextCharsAtom) return utf16_text(record.body);
  if (record.header.type == record_type::kTextBytesAtom) return byte_text(record.body);
  return {};
}

}  // namespace vellumor::formats::ppt
