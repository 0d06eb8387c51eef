/*
 * Builds a table of style names from a .doc style sheet, indexed as paragraphs refer to it.
 * for_each_style walks the length-prefixed entries, and the StyleNames constructor turns each
 * visited one into a name: a fixed English one for the built-in styles known here, else the name
 * stored in the entry. An entry too short to read still takes a slot, so that later indexes stay
 * right.
 */
#include "formats/doc_styles.h"

#include "core/unicode_text.h"

namespace vellumor::formats::doc {

namespace {

constexpr const char* STYLE_SHEET = "style sheet";
// Style indexes are 12-bit numbers; 0x0FFF means none.
constexpr std::size_t MAX_STYLES = 0x0FFF;

// The name every language shows for the built-in styles a reader of the text tells apart.
std::string built_in_name(std::uint16_t sti) {
  if (sti == 0) return "Normal";
  if (sti >= 1 && sti <= 9) return "Heading " + std::to_string(sti);
  if (sti == 62) return "Title";
  return {};
}

std::string utf16_name(const Bytes& units) {
  std::string name;
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    char32_t unit = static_cast<char32_t>(units.data()[i] | (units.data()[i + 1] << 8));
    // A surrogate half has no UTF-8 form of its own, and pairs are not joined here, so a character
    // stored as a pair comes out as two U+FFFD. Control characters are dropped below.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    if (unit >= 0x20) text::append_utf8(name, unit);
  }
  return name;
}

// The stored name without the aliases Word keeps after it ("Heading 1,h1").
std::string stored_name(const Bytes& style, std::uint64_t base_size, bool word97, const EightBitText& eight_bit) {
  std::string name;
  if (word97) {
    if (!style.holds(base_size, 2)) return {};
    const std::uint64_t count = style.u16(base_size, STYLE_SHEET);
    if (!style.holds(base_size + 2, 2 * count)) return {};
    name = utf16_name(style.slice(base_size + 2, 2 * count, STYLE_SHEET));
  } else {
    if (!style.holds(base_size, 1)) return {};
    const std::uint64_t count = style.u8(base_size, STYLE_SHEET);
    if (!style.holds(base_size + 1, count)) return {};
    const Bytes bytes = style.slice(base_size + 1, count, STYLE_SHEET);
    std::string printable;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes.data()[i] >= 0x20) printable.push_back(static_cast<char>(bytes.data()[i]));
    }
    eight_bit.append(name, reinterpret_cast<const std::uint8_t*>(printable.data()), printable.size());
  }
  // The cut is made on UTF-8 bytes, where a comma can't be part of a longer character. A name that
  // starts with a comma becomes empty, and name() then answers "Normal".
  if (const std::size_t comma = name.find(','); comma != std::string::npos) name.resize(comma);
  return name;
}

}  // namespace

void for_each_style(const Fib& fib, const Bytes& table_stream,
                    const std::function<void(const Bytes& style, std::uint64_t base_size)>& visit) {
  if (fib.style_sheet.lcb < 4 || !table_stream.holds(fib.style_sheet.fc, fib.style_sheet.lcb)) return;
  const Bytes sheet = table_stream.slice(fib.style_sheet.fc, fib.style_sheet.lcb, STYLE_SHEET);
  try {
    const std::uint16_t header_size = sheet.u16(0, STYLE_SHEET);
    const std::size_t count = std::min<std::size_t>(sheet.u16(2, STYLE_SHEET), MAX_STYLES);
    const std::uint64_t base_size = sheet.u16(4, STYLE_SHEET);
    // Entries can only be found in sequence: the first follows the header and its 2-byte size, so
    // a header of 18 bytes puts it at 20. An entry of size 0 is still visited, as its index
    // counts.
    std::uint64_t position = 2ull + header_size;
    for (std::size_t istd = 0; istd < count && sheet.holds(position, 2); ++istd) {
      const std::uint16_t size = sheet.u16(position, STYLE_SHEET);
      position += 2;
      if (!sheet.holds(position, size)) break;
      visit(sheet.slice(position, size, STYLE_SHEET), base_size);
      position += size;
    }
  } catch (const DocError&) {
    // what was read so far stands
  }
}

StyleNames::StyleNames(const Fib& fib, const Bytes& table_stream, const EightBitText& eight_bit) {
  for_each_style(fib, table_stream, [&](const Bytes& style, std::uint64_t base_size) {
    std::string name;
    if (style.size() >= 2 && style.size() >= base_size) {
      name = built_in_name(style.u16(0, STYLE_SHEET) & 0x0FFF);
      if (name.empty()) name = stored_name(style, base_size, fib.word97, eight_bit);
    }
    names_.push_back(std::move(name));
  });
}

const std::string& StyleNames::name(std::uint16_t istd) const {
  // The reference points into this object, so it must not outlive it.
  if (istd < names_.size() && !names_[istd].empty()) return names_[istd];
  return default_name_;
}

}  // namespace vellumor::formats::doc
