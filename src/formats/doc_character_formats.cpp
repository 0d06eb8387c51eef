/*
 * Gathers the character properties at a stream position: those stored in the formatted pages
 * first, then the piece's own modifier, read into the same sprms.
 */
#include "formats/doc_character_formats.h"

namespace vellumor::formats::doc {

CharacterFormats::CharacterFormats(const Content& content) : content_(content) {
  const FcLcb bins = content.fib.character_bins;
  // Without this check slice would throw; a bin table outside the stream just leaves pages_ as
  // default-constructed.
  if (content.table_stream.holds(bins.fc, bins.lcb)) {
    pages_ = FormattedPages(FormattedPages::Kind::characters, content.fib,
                            content.table_stream.slice(bins.fc, bins.lcb, "bin table"), *content.word_document);
  }
}

CharacterFormats::Span CharacterFormats::at(std::uint32_t fc, const Piece& piece) {
  Span span;
  if (const std::optional<Bytes> stored = pages_.properties_at(fc, span.end)) {
    read_character_sprms(*stored, content_.fib.word97, span.sprms);
  }
  // An odd prm is an index shifted left by one: 7 picks group 3, and an index past the groups is
  // ignored.
  if ((piece.prm & 1) != 0) {
    const std::size_t index = piece.prm >> 1;
    if (index < content_.pieces.property_groups.size()) {
      read_character_sprms(content_.pieces.property_groups[index], content_.fib.word97, span.sprms);
    }
  } else if (piece.prm != 0) {
    read_character_prm(piece.prm, span.sprms);
  }
  return span;
}

}  // namespace vellumor::formats::doc
