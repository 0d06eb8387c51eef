#include "formats/doc_emphasis.h"

#include "formats/doc_sprms.h"

namespace vellumor::formats::doc {

namespace {

constexpr std::uint16_t BOLD = 0x0835;
constexpr std::uint16_t ITALIC = 0x0836;
constexpr std::uint16_t STYLE = 0x4A30;
constexpr std::uint16_t PLAIN = 0x2A33;  // back to the paragraph style's character properties
constexpr std::uint16_t WORD6_STYLE = 80;
constexpr std::uint16_t WORD6_PLAIN = 83;
constexpr std::uint16_t WORD6_BOLD = 85;
constexpr std::uint16_t WORD6_ITALIC = 86;

bool switched(std::uint8_t value, bool beneath) {
  if (value == 0x80) return beneath;
  if (value == 0x81) return !beneath;
  return value != 0;
}

}  // namespace

void read_character_sprms(const Bytes& grpprl, bool word97, CharacterSprms& sprms) {
  for_each_sprm(grpprl, word97, [&](std::uint16_t opcode, const Bytes& operand) {
    if (operand.empty()) return true;
    const std::uint16_t bold = word97 ? BOLD : WORD6_BOLD;
    const std::uint16_t italic = word97 ? ITALIC : WORD6_ITALIC;
    const std::uint16_t style = word97 ? STYLE : WORD6_STYLE;
    const std::uint16_t plain = word97 ? PLAIN : WORD6_PLAIN;
    if (opcode == bold) {
      sprms.bold = operand.data()[0];
    } else if (opcode == italic) {
      sprms.italic = operand.data()[0];
    } else if (opcode == style && operand.size() >= 2) {
      sprms.style = operand.u16(0, "character properties");
    } else if (opcode == plain) {
      sprms.style.reset();
      sprms.bold.reset();
      sprms.italic.reset();
    } else if (word97 && opcode == sprm::CHARACTER_PICTURE_LOCATION && operand.size() == 4) {
      sprms.picture = operand.u32(0, "character properties");
    } else if (word97 && opcode == sprm::CHARACTER_DATA) {
      sprms.form_data = operand.data()[0] != 0;
    }
    return true;
  });
}

void read_character_prm(std::uint16_t prm, CharacterSprms& sprms) {
  const unsigned opcode = (prm >> 1) & 0x7F;
  const auto value = static_cast<std::uint8_t>(prm >> 8);
  if (opcode == WORD6_BOLD) sprms.bold = value;
  if (opcode == WORD6_ITALIC) sprms.italic = value;
}

Emphasis resolve(const CharacterSprms& sprms, Emphasis beneath) {
  Emphasis emphasis = beneath;
  if (sprms.bold) emphasis.bold = switched(*sprms.bold, beneath.bold);
  if (sprms.italic) emphasis.italic = switched(*sprms.italic, beneath.italic);
  return emphasis;
}

}  // namespace vellumor::formats::doc
