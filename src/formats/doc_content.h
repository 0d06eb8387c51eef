#pragma once
// What DocDocument reads when it opens a file, shared by the body and picture readers. The
// WordDocument stream, which holds the text and may run to many megabytes, is read as it is
// needed; the table stream, which describes it, is held whole.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "formats/byte_source.h"
#include "formats/doc_bytes.h"
#include "formats/doc_characters.h"
#include "formats/doc_fib.h"
#include "formats/doc_pieces.h"
#include "formats/doc_styles.h"

namespace vellumor::formats::doc {

struct Content {
  std::unique_ptr<ByteSource> word_document;
  std::vector<std::uint8_t> table_bytes;
  Bytes table_stream;  // Word 6/95 keep their tables in WordDocument: then all of that stream
  Fib fib;
  PieceTable pieces;
  EightBitText eight_bit;
  StyleNames styles;
};

// Calls visit(piece, offset, bytes, count) for the stored text of each of pieces in turn, a chunk
// at a time: count characters from offset characters into the piece, stored at bytes. buffer is
// reused from chunk to chunk. Throws what the stream throws when its bytes cannot be read.
template <typename Visit>
void for_each_text_chunk(const Content& content, const std::vector<Piece>& pieces, std::vector<std::uint8_t>& buffer,
                         Visit&& visit) {
  constexpr std::uint32_t CHUNK = 32 * 1024;
  for (const Piece& piece : pieces) {
    const std::uint32_t width = piece.compressed ? 1 : 2;
    const std::uint32_t count = piece.cp_end - piece.cp_begin;
    for (std::uint32_t offset = 0; offset < count; offset += CHUNK) {
      const std::uint32_t characters = std::min(CHUNK, count - offset);
      buffer.resize(std::size_t{characters} * width);
      if (content.word_document->read_at(std::uint64_t{piece.fc} + std::uint64_t{offset} * width, buffer) != buffer.size()) {
        throw DocError("not a valid .doc file (its text is cut short)");
      }
      visit(piece, offset, buffer.data(), characters);
    }
  }
}

// The same over the pieces of the main text.
template <typename Visit>
void for_each_text_chunk(const Content& content, std::vector<std::uint8_t>& buffer, Visit&& visit) {
  for_each_text_chunk(content, content.pieces.pieces, buffer, std::forward<Visit>(visit));
}

}  // namespace vellumor::formats::doc
