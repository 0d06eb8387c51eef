#pragma once
// What the style sheet's styles give the text beside their names: the bold and italic of
// paragraph and character styles, and the list a paragraph style numbers its paragraphs in, each
// through the styles it is based on. Read only for a reader that wants a body's parts.

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/doc_bytes.h"
#include "formats/doc_emphasis.h"
#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

// A paragraph's place in a list as its sprms (or its style's) give it; unset when they say nothing.
struct ListSprms {
  std::optional<std::uint16_t> list;   // ilfo: 0 for none, else 1-based into the list overrides
  std::optional<std::uint8_t> level;   // ilvl
};

class StyleProperties {
 public:
  StyleProperties() = default;
  // A damaged style sheet gives what could be read of it, the rest no emphasis and no list.
  StyleProperties(const Fib& fib, const Bytes& table_stream);

  // The emphasis of a paragraph style's text.
  Emphasis paragraph_emphasis(std::uint16_t istd) const;
  // The emphasis a character style gives text over beneath (its paragraph style's).
  Emphasis character_emphasis(std::uint16_t istd, Emphasis beneath) const;
  ListSprms list(std::uint16_t istd) const;

 private:
  struct Style {
    std::uint8_t kind = 0;  // 1 paragraph, 2 character
    std::uint16_t base = 0x0FFF;
    CharacterSprms character;
    ListSprms list;
  };

  std::vector<Style> styles_;
  std::vector<Emphasis> paragraph_emphasis_;  // by istd, resolved once
};

}  // namespace vellumor::formats::doc
