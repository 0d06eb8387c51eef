#pragma once
// The 8-bit text of a .doc as UTF-8: Word 97 and later compress a piece only when each of its
// characters has a Windows-1252 byte; Word 6/95 wrote every piece in the code page of the
// document's language.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/codepage_text.h"

namespace vellumor::formats::doc {

class EightBitText {
 public:
  // code_page 1252 is the mapping of compressed pieces.
  explicit EightBitText(std::uint16_t code_page = 1252);
  ~EightBitText();
  EightBitText(EightBitText&&) noexcept;
  EightBitText& operator=(EightBitText&&) noexcept;

  // Appends the characters of bytes that hold no control character (each at least 0x20): a
  // double-byte code page never uses those as the second byte of a character.
  void append(std::string& out, const std::uint8_t* bytes, std::size_t count) const;

 private:
  std::array<std::array<char, 4>, 256> utf8_{};
  std::array<std::uint8_t, 256> lengths_{};
  std::unique_ptr<xls::CodepageText> double_byte_;
};

}  // namespace vellumor::formats::doc
