/*
 * Turns code page bytes into UTF-8 in two steps, through ICU's UTF-16. The constructor picks a
 * converter once by trying candidate names, and `append` uses it for each string that holds a byte
 * of 0x80 or above. Without a converter `append` still works, in a reduced form.
 */
#include "formats/codepage_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellumor::xls {

namespace {

// The names ICU knows a Windows or DOS code page by; Excel also writes its own numbers for
// Mac Roman (32768, and 10000 like Windows) and "ANSI" (32769).
std::vector<std::string> converter_names(std::uint16_t codepage) {
  switch (codepage) {
    case 367:
      return {"US-ASCII"};
    case 10000:
    case 32768:
      return {"macintosh"};
    case 1200:  // UTF-16 has no meaning for byte strings; such files hold ANSI text
    case 32769:
      return {"windows-1252"};
    default:
      break;
  }
  const std::string number = std::to_string(codepage);
  // Tried in this order by the constructor; 1251 gives "windows-1251", then "cp1251", then
  // "ibm-1251".
  return {"windows-" + number, "cp" + number, "ibm-" + number};
}

UConverter* open_converter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) {
    if (converter != nullptr) ucnv_close(converter);
    return nullptr;
  }
  return converter;
}

}  // namespace

void CodepageText::ConverterClose::operator()(UConverter* converter) const { ucnv_close(converter); }

CodepageText::CodepageText(std::uint16_t codepage) : codepage_(codepage) {
  for (const std::string& name : converter_names(codepage)) {
    converter_.reset(open_converter(name));
    if (converter_) return;
  }
  // No name opened, so `codepage()` reports 1252 from here on, not the number that was passed in.
  codepage_ = 1252;
  converter_.reset(open_converter("windows-1252"));
}

CodepageText::~CodepageText() = default;
CodepageText::CodepageText(CodepageText&&) noexcept = default;
CodepageText& CodepageText::operator=(CodepageText&&) noexcept = default;

void CodepageText::append(std::string& out, std::span<const std::uint8_t> bytes) const {
  // Bytes that are all below 0x80 are copied as they stand, which spares plain text both
  // conversions. An empty span also ends here.
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte < 0x80; })) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return;
  }
  // Even 1252 could not be opened: bytes 41 E9 come out as "A?".
  if (!converter_) {
    for (const std::uint8_t byte : bytes) out.push_back(byte < 0x80 ? static_cast<char>(byte) : '?');
    return;
  }
  // A multi-byte code page never gives more UTF-16 units than bytes.
  std::vector<UChar> units(bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(converter_.get());
  const int32_t unit_count =
      ucnv_toUChars(converter_.get(), units.data(), static_cast<int32_t>(units.size()),
                    reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return;
  // Three bytes per unit is the worst case: U+20AC is one unit and three bytes, while a surrogate
  // pair is two units and only four bytes. A lone surrogate becomes U+FFFD, again three bytes.
  std::string utf8(static_cast<std::size_t>(unit_count) * 3, '\0');
  int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8_length, units.data(), unit_count, 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status)) return;
  out.append(utf8.data(), static_cast<std::size_t>(utf8_length));
}

}  // namespace vellumor::xls
