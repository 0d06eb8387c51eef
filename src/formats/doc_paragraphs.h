#pragma once
// What the body needs of a paragraph's properties: its style and its place in a table.

#include <cstdint>

#include "formats/doc_fkp.h"
#include "formats/doc_pieces.h"

namespace vellumor::formats::doc {

struct ParagraphProperties {
  std::uint16_t style = 0;     // istd
  std::uint32_t depth = 0;     // table nesting: 0 outside tables, 1 in a table, 2 in a nested one
  bool row_end = false;        // the mark that ends a row of the outermost table
  bool inner_cell_end = false;
  bool inner_row_end = false;
};

class ParagraphReader {
 public:
  ParagraphReader(const Fib& fib, const PieceTable& pieces, const Bytes& table_stream, ByteSource& word_document);

  // The properties of the paragraph whose mark (or any character) is at fc in piece.
  ParagraphProperties at(std::uint32_t fc, const Piece& piece);

 private:
  bool word97_;
  const PieceTable& pieces_;
  FormattedPages pages_;
};

}  // namespace vellumor::formats::doc
