#pragma once
// Bold and italic as a .doc stores them: switches in the character properties of a style or a
// run, each on, off, or set relative to what the style underneath gives; and where a picture
// character's picture is stored.

#include <cstdint>
#include <optional>

#include "formats/doc_bytes.h"

namespace vellumor::formats::doc {

struct Emphasis {
  bool bold = false;
  bool italic = false;
  bool operator==(const Emphasis&) const = default;
};

// The character style and the switches a list of character sprms sets; what it leaves unset
// stays unset. A switch keeps its stored value (0, 1, 0x80, 0x81) until it is resolved against
// the emphasis beneath it.
struct CharacterSprms {
  std::optional<std::uint16_t> style;  // istd of a character style
  std::optional<std::uint8_t> bold;
  std::optional<std::uint8_t> italic;
  std::optional<std::uint32_t> picture;  // a picture character's offset in the Data stream
  bool form_data = false;                // the character refers to form-field data, no picture
  bool operator==(const CharacterSprms&) const = default;
};

// Adds what grpprl sets to sprms, later sprms over earlier ones. Word 6/95 lists use their own
// opcodes (word97 false).
void read_character_sprms(const Bytes& grpprl, bool word97, CharacterSprms& sprms);

// The same for a single sprm a fast-saved piece carries in its prm (Word 6 numbering).
void read_character_prm(std::uint16_t prm, CharacterSprms& sprms);

// The emphasis the switches of sprms give over beneath: 0x80 keeps beneath's value, 0x81 turns
// it the other way.
Emphasis resolve(const CharacterSprms& sprms, Emphasis beneath);

}  // namespace vellumor::formats::doc
