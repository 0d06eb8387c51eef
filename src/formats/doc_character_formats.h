#pragma once
// The character properties of the main text, run by run: the character pages' sprms and those a
// fast-saved piece adds to its characters. Read only for a reader that wants a body's parts.

#include <cstdint>

#include "formats/doc_content.h"
#include "formats/doc_emphasis.h"
#include "formats/doc_fkp.h"

namespace vellumor::formats::doc {

class CharacterFormats {
 public:
  explicit CharacterFormats(const Content& content);

  struct Span {
    CharacterSprms sprms;
    std::uint32_t end = 0;  // the stream offset where they stop applying, past fc
  };
  // The character sprms of the character stored at fc, in piece.
  Span at(std::uint32_t fc, const Piece& piece);

 private:
  const Content& content_;
  FormattedPages pages_;
};

}  // namespace vellumor::formats::doc
