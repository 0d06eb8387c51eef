#include "formats/doc_characters.h"

#include "core/unicode_text.h"

namespace vellumor::formats::doc {

namespace {

// Windows-1252 from 0x80 to 0x9F; 0 where it has no character (those bytes are left out).
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool is_double_byte(std::uint16_t code_page) {
  return code_page == 932 || code_page == 936 || code_page == 949 || code_page == 950 || code_page == 1361;
}

}  // namespace

EightBitText::EightBitText(std::uint16_t code_page) {
  if (is_double_byte(code_page)) {
    double_byte_ = std::make_unique<xls::CodepageText>(code_page);
    if (double_byte_->codepage() == code_page) return;
    double_byte_.reset();
    code_page = 1252;
  }
  std::unique_ptr<xls::CodepageText> single_byte;
  if (code_page != 1252) single_byte = std::make_unique<xls::CodepageText>(code_page);
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::string character;
    if (single_byte) {
      const auto value = static_cast<std::uint8_t>(byte);
      single_byte->append(character, std::span<const std::uint8_t>(&value, 1));
      if (character == "\xEF\xBF\xBD") character.clear();
    } else if (byte >= 0x80 && byte < 0xA0) {
      if (const char16_t unit = WINDOWS_1252_HIGH[byte - 0x80]; unit != 0) text::append_utf8(character, unit);
    } else {
      text::append_utf8(character, static_cast<char32_t>(byte));
    }
    const std::size_t length = std::min<std::size_t>(character.size(), 4);
    for (std::size_t i = 0; i < length; ++i) utf8_[byte][i] = character[i];
    lengths_[byte] = static_cast<std::uint8_t>(length);
  }
}

EightBitText::~EightBitText() = default;
EightBitText::EightBitText(EightBitText&&) noexcept = default;
EightBitText& EightBitText::operator=(EightBitText&&) noexcept = default;

void EightBitText::append(std::string& out, const std::uint8_t* bytes, std::size_t count) const {
  if (double_byte_) {
    double_byte_->append(out, std::span<const std::uint8_t>(bytes, count));
    return;
  }
  std::size_t i = 0;
  while (i < count) {
    std::size_t ascii = i;
    while (ascii < count && bytes[ascii] < 0x80) ++ascii;
    out.append(reinterpret_cast<const char*>(bytes + i), ascii - i);
    for (i = ascii; i < count && bytes[i] >= 0x80; ++i) out.append(utf8_[bytes[i]].data(), lengths_[bytes[i]]);
  }
}

}  // namespace vellumor::formats::doc
