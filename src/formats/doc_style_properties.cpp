#include "formats/doc_style_properties.h"

#include "formats/doc_sprms.h"
#include "formats/doc_styles.h"

namespace vellumor::formats::doc {

namespace {

constexpr const char* STYLE_SHEET = "style sheet";
constexpr std::uint16_t NO_STYLE = 0x0FFF;
constexpr std::uint8_t PARAGRAPH_STYLE = 1;
constexpr std::uint8_t CHARACTER_STYLE = 2;
// Word bases styles on others a few levels deep; a longer chain is a loop or damage, cut there.
constexpr int MAX_BASES = 16;

void read_list_sprms(const Bytes& grpprl, ListSprms& list) {
  for_each_sprm(grpprl, true, [&](std::uint16_t opcode, const Bytes& operand) {
    if (opcode == sprm::PARAGRAPH_LIST && operand.size() >= 2) list.list = operand.u16(0, STYLE_SHEET);
    if (opcode == sprm::PARAGRAPH_LIST_LEVEL && operand.size() >= 1) list.level = operand.data()[0];
    return true;
  });
}

// The property groups (UPXs) after the style's name, each on an even offset: a paragraph
// style's paragraph then character properties, a character style's character properties.
void read_groups(const Bytes& style, std::uint64_t position, std::size_t count, bool word97, std::uint8_t kind,
                 CharacterSprms& character, ListSprms& list) {
  for (std::size_t group = 0; group < count; ++group) {
    position += position % 2;
    if (!style.holds(position, 2)) return;
    const std::uint16_t size = style.u16(position, STYLE_SHEET);
    if (!style.holds(position + 2, size)) return;
    const Bytes bytes = style.slice(position + 2, size, STYLE_SHEET);
    position += 2ull + size;
    if (kind == PARAGRAPH_STYLE && group == 0) {
      // The style index, then the paragraph sprms.
      if (word97 && bytes.size() >= 2) read_list_sprms(bytes.tail(2, STYLE_SHEET), list);
    } else if ((kind == PARAGRAPH_STYLE && group == 1) || (kind == CHARACTER_STYLE && group == 0)) {
      read_character_sprms(bytes, word97, character);
    }
  }
}

}  // namespace

StyleProperties::StyleProperties(const Fib& fib, const Bytes& table_stream) {
  for_each_style(fib, table_stream, [&](const Bytes& style, std::uint64_t base_size) {
    Style read;
    if (style.size() >= 6 && style.size() >= base_size) {
      read.kind = static_cast<std::uint8_t>(style.u16(2, STYLE_SHEET) & 0x000F);
      read.base = static_cast<std::uint16_t>(style.u16(2, STYLE_SHEET) >> 4);
      const std::size_t groups = style.u16(4, STYLE_SHEET) & 0x000F;
      // The name: a count, the characters and a terminating zero, in 16-bit (Word 97) or 8-bit units.
      std::uint64_t after_name = 0;
      if (fib.word97 && style.holds(base_size, 2)) {
        after_name = base_size + 2 + 2ull * style.u16(base_size, STYLE_SHEET) + 2;
      } else if (!fib.word97 && style.holds(base_size, 1)) {
        after_name = base_size + 1 + std::uint64_t{style.u8(base_size, STYLE_SHEET)} + 1;
      }
      if (after_name != 0) read_groups(style, after_name, groups, fib.word97, read.kind, read.character, read.list);
    }
    styles_.push_back(read);
  });
  // Each paragraph style's emphasis over the styles it is based on, those before it first.
  paragraph_emphasis_.resize(styles_.size());
  for (std::size_t istd = 0; istd < styles_.size(); ++istd) {
    std::vector<std::size_t> chain;
    for (std::size_t at = istd; at < styles_.size() && chain.size() < MAX_BASES; at = styles_[at].base) {
      chain.push_back(at);
      if (styles_[at].base == NO_STYLE) break;
    }
    Emphasis emphasis;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) emphasis = resolve(styles_[*it].character, emphasis);
    paragraph_emphasis_[istd] = emphasis;
  }
}

Emphasis StyleProperties::paragraph_emphasis(std::uint16_t istd) const {
  if (istd >= styles_.size() || styles_[istd].kind != PARAGRAPH_STYLE) return {};
  return paragraph_emphasis_[istd];
}

Emphasis StyleProperties::character_emphasis(std::uint16_t istd, Emphasis beneath) const {
  std::vector<std::size_t> chain;
  for (std::size_t at = istd; at < styles_.size() && styles_[at].kind == CHARACTER_STYLE && chain.size() < MAX_BASES;
       at = styles_[at].base) {
    chain.push_back(at);
  }
  Emphasis emphasis = beneath;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) emphasis = resolve(styles_[*it].character, emphasis);
  return emphasis;
}

ListSprms StyleProperties::list(std::uint16_t istd) const {
  ListSprms found;
  std::size_t at = istd;
  for (int hops = 0; at < styles_.size() && hops < MAX_BASES && (!found.list || !found.level); ++hops) {
    const ListSprms& own = styles_[at].list;
    if (!found.list) found.list = own.list;
    if (!found.level) found.level = own.level;
    at = styles_[at].base;
  }
  return found;
}

}  // namespace vellumor::formats::doc
