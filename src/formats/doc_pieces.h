#pragma once
// The piece table: where each stretch of the main text lies in the WordDocument stream and how
// it is stored (8-bit or UTF-16). Fast-saved files scatter the text over many pieces; the others
// have one or a few.

#include <cstdint>
#include <vector>

#include "formats/doc_bytes.h"
#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

struct Piece {
  std::uint32_t cp_begin = 0;  // character positions [cp_begin, cp_end) of the main text
  std::uint32_t cp_end = 0;
  std::uint32_t fc = 0;        // byte offset of cp_begin in the WordDocument stream
  bool compressed = false;     // one byte a character
  std::uint16_t prm = 0;       // properties the piece adds to its paragraphs

  std::uint32_t fc_of(std::uint32_t cp) const { return fc + (cp - cp_begin) * (compressed ? 1u : 2u); }
};

struct PieceTable {
  // Pieces of the main text only, in order, cut at its end; each lies inside the stream.
  std::vector<Piece> pieces;
  // The property groups pieces refer to by index (a Prc each).
  std::vector<Bytes> property_groups;
};

// Throws DocError for a table that is missing, malformed or points outside the stream.
PieceTable read_piece_table(const Fib& fib, const Bytes& table_stream, std::uint64_t word_document_size);

// The pieces of the main text and the stories after it (notes, headers, comments) up to cp_end.
// A damaged table gives the pieces read before the damage, or none: the stories are no reason
// to refuse the file.
std::vector<Piece> read_story_pieces(const Fib& fib, const Bytes& table_stream, std::uint64_t word_document_size,
                                     std::uint32_t cp_end);

// The parts of pieces that hold characters [cp_begin, cp_end).
std::vector<Piece> pieces_between(const std::vector<Piece>& pieces, std::uint32_t cp_begin, std::uint32_t cp_end);

}  // namespace vellumor::formats::doc
