/*
 * Turns the piece table of the table stream into a list of pieces in text order, each checked to
 * lie inside the WordDocument stream. Both public readers go through read_pieces_to, which walks
 * the tagged blocks, collects property groups and stops at the first piece table. They differ in
 * how far they read and in what a DocError does: one lets it through, the other returns an empty
 * list. pieces_between then cuts such a list down to a range of characters.
 */
#include "formats/doc_pieces.h"

#include <algorithm>

namespace vellumor::formats::doc {

namespace {

constexpr const char* PIECE_TABLE = "piece table";
constexpr std::uint32_t COMPRESSED = 0x40000000;

// Pieces are kept up to cp_end: the end of the main text, or of the stories after it.
void add_piece(PieceTable& table, std::uint32_t cp_end, std::uint64_t word_document_size, Piece piece) {
  // The piece is trimmed before its bounds are checked, so bytes that belong only to characters
  // past cp_end cannot cause a refusal.
  if (piece.cp_begin >= cp_end || piece.cp_end <= piece.cp_begin) return;
  if (piece.cp_end > cp_end) piece.cp_end = cp_end;
  // Worked out in 64 bits, since doubling a large character count could wrap in 32.
  const std::uint64_t length = std::uint64_t{piece.cp_end - piece.cp_begin} * (piece.compressed ? 1 : 2);
  // Subtracting from the stream size, once fc is known not to exceed it, avoids a sum that could
  // overflow.
  if (piece.fc > word_document_size || length > word_document_size - piece.fc) {
    throw DocError("not a valid .doc file (a piece of its text lies outside the WordDocument stream)");
  }
  table.pieces.push_back(piece);
}

void read_pieces(PieceTable& table, const Fib& fib, const Bytes& plc, std::uint64_t word_document_size,
                 std::uint32_t read_to) {
  // n + 1 character positions, then n piece descriptors of 8 bytes.
  if (plc.size() < 4 || (plc.size() - 4) % 12 != 0) throw DocError("not a valid .doc file (its piece table is malformed)");
  const std::size_t count = (plc.size() - 4) / 12;
  const std::size_t descriptors = 4 * (count + 1);
  // Starting at 0 also forces the first piece to begin at character 0.
  std::uint32_t previous_end = 0;
  // Reading stops once read_to is covered, so entries after that are not checked.
  for (std::size_t i = 0; i < count && previous_end < read_to; ++i) {
    const std::uint32_t cp_begin = plc.u32(4 * i, PIECE_TABLE);
    const std::uint32_t cp_end = plc.u32(4 * i + 4, PIECE_TABLE);
    // The pieces must follow each other without gap or overlap, or the text would be read out of order.
    if (cp_begin != previous_end || cp_end < cp_begin) throw DocError("not a valid .doc file (its piece table is out of order)");
    previous_end = cp_end;
    const std::uint32_t raw_fc = plc.u32(descriptors + 8 * i + 2, PIECE_TABLE);
    Piece piece;
    piece.cp_begin = cp_begin;
    piece.cp_end = cp_end;
    piece.prm = plc.u16(descriptors + 8 * i + 6, PIECE_TABLE);
    if (!fib.word97) {
      piece.compressed = true;
      piece.fc = raw_fc;
    } else if ((raw_fc & COMPRESSED) != 0) {
      piece.compressed = true;
      // The flag marks 8-bit text whose offset is stored doubled: 0x40000800 loses the flag to
      // give 0x800, and half of that is byte 0x400.
      piece.fc = (raw_fc & ~COMPRESSED) / 2;
    } else {
      piece.fc = raw_fc;
    }
    add_piece(table, read_to, word_document_size, piece);
  }
}

PieceTable read_pieces_to(const Fib& fib, const Bytes& table_stream, std::uint64_t word_document_size,
                          std::uint32_t cp_end) {
  PieceTable table;
  if (fib.pieces.lcb == 0) {
    // Word 6/95 writes no piece table unless it fast-saved: the text is one 8-bit run.
    if (fib.word97) throw DocError("not a valid .doc file (it has no piece table)");
    Piece whole;
    whole.cp_end = cp_end;
    whole.fc = fib.fc_min;
    whole.compressed = true;
    add_piece(table, cp_end, word_document_size, whole);
    return table;
  }
  const Bytes clx = table_stream.slice(fib.pieces.fc, fib.pieces.lcb, PIECE_TABLE);
  std::uint64_t position = 0;
  while (position < clx.size()) {
    const std::uint8_t kind = clx.u8(position, PIECE_TABLE);
    if (kind == 1) {
      const std::uint16_t size = clx.u16(position + 1, PIECE_TABLE);
      // Pieces refer to these groups by index, so they must stay in the order they are met.
      table.property_groups.push_back(clx.slice(position + 3, size, PIECE_TABLE));
      // One byte of kind and two of size precede the group. A piece table has a four-byte size,
      // hence the 5 below.
      position += 3ull + size;
    } else if (kind == 2) {
      const std::uint32_t size = clx.u32(position + 1, PIECE_TABLE);
      read_pieces(table, fib, clx.slice(position + 5, size, PIECE_TABLE), word_document_size, cp_end);
      return table;
    } else {
      throw DocError("not a valid .doc file (its piece table is malformed)");
    }
  }
  throw DocError("not a valid .doc file (its piece table is missing)");
}

}  // namespace

PieceTable read_piece_table(const Fib& fib, const Bytes& table_stream, std::uint64_t word_document_size) {
  return read_pieces_to(fib, table_stream, word_document_size, fib.ccp_text);
}

std::vector<Piece> read_story_pieces(const Fib& fib, const Bytes& table_stream, std::uint64_t word_document_size,
                                     std::uint32_t cp_end) {
  try {
    return read_pieces_to(fib, table_stream, word_document_size, cp_end).pieces;
  } catch (const DocError&) {
    // The table being built is lost with the exception, so the caller gets no pieces at all.
    return {};
  }
}

std::vector<Piece> pieces_between(const std::vector<Piece>& pieces, std::uint32_t cp_begin, std::uint32_t cp_end) {
  std::vector<Piece> between;
  // The pieces follow each other in text order: the first that ends past cp_begin is found by halves.
  const auto first = std::partition_point(pieces.begin(), pieces.end(),
                                          [cp_begin](const Piece& piece) { return piece.cp_end <= cp_begin; });
  for (auto it = first; it != pieces.end() && it->cp_begin < cp_end; ++it) {
    const Piece& piece = *it;
    Piece part = piece;
    if (part.cp_begin < cp_begin) {
      // fc must move along with cp_begin: a 16-bit piece [10, 20) at byte 100, cut to start at 14,
      // starts at byte 108.
      part.fc = piece.fc_of(cp_begin);
      part.cp_begin = cp_begin;
    }
    part.cp_end = std::min(part.cp_end, cp_end);
    between.push_back(part);
  }
  return between;
}

}  // namespace vellumor::formats::doc
