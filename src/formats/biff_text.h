#pragma once
// Text of BIFF8 records as UTF-8. BIFF8 stores a string either "compressed" (one byte per
// character, the low byte of a UTF-16 code unit, so Latin-1) or as UTF-16LE, and a long string may
// switch between the two where a CONTINUE record splits it.

#include <cstdint>
#include <span>
#include <string>

namespace vellumor::xls {

// Appends to a UTF-8 text; a surrogate pair split between two appends is still joined.
class Utf8Builder {
 public:
  explicit Utf8Builder(std::string& out) : out_(out) {}
  void append_latin1(std::span<const std::uint8_t> bytes);
  void append_utf16le(std::span<const std::uint8_t> bytes);
  // Ends the text: a high surrogate left without its partner becomes U+FFFD.
  void finish();

 private:
  void append_code_point(std::uint32_t code_point);
  std::string& out_;
  std::uint16_t pending_high_ = 0;
};

// A string held whole in one record at body[at]: a character count of count_size bytes (1 or 2),
// then, in BIFF8, a flag byte and the characters; before BIFF8, bytes in the workbook's code page.
// Characters the record does not hold are left out. Returns the position after the string.
class CodepageText;
std::size_t read_biff8_string(std::span<const std::uint8_t> body, std::size_t at, int count_size, std::string& out);
std::size_t read_byte_string(std::span<const std::uint8_t> body, std::size_t at, int count_size,
                             const CodepageText& codepage, std::string& out);

}  // namespace vellumor::xls
