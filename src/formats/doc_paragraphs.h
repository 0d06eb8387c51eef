#pragma once
// What the body needs of a paragraph's properties: its style, its place in a table and in a list.

#include <cstdint>
#include <vector>

#include "formats/doc_fkp.h"
#include "formats/doc_pieces.h"
#include "formats/doc_style_properties.h"

namespace vellumor::formats::doc {

struct ParagraphProperties {
  std::uint16_t style = 0;     // istd
  std::uint32_t depth = 0;     // table nesting: 0 outside tables, 1 in a table, 2 in a nested one
  bool row_end = false;        // the mark that ends a row of the outermost table
  bool inner_cell_end = false;
  bool inner_row_end = false;
  ListSprms list;              // Word 97 and later
};

// How a row mark's properties lay out its row: where its cells begin and end, and how they merge.
struct RowLayout {
  // The number of cells + 1, in twips from the margin; empty when the row has no definition.
  std::vector<std::int16_t> boundaries;
  std::vector<std::uint8_t> merges;  // per cell, bits of cell_merge
};

namespace cell_merge {
constexpr std::uint8_t FIRST = 1;         // the first of cells merged across
constexpr std::uint8_t FOLLOWS = 2;       // merged into the cell before it
constexpr std::uint8_t CONTINUES = 4;     // merged into the cell above it...
constexpr std::uint8_t RESTARTS = 8;      // ...unless a vertical merge begins here
}  // namespace cell_merge

class ParagraphReader {
 public:
  ParagraphReader(const Fib& fib, const PieceTable& pieces, const Bytes& table_stream, ByteSource& word_document);

  // The properties of the paragraph whose mark (or any character) is at fc in piece.
  ParagraphProperties at(std::uint32_t fc, const Piece& piece);

  // The layout of the row that the last call to at() found a row mark of; read only for those.
  const RowLayout& row_layout() const { return row_; }

 private:
  void read_row(const Bytes& grpprl);

  RowLayout row_;
  bool word97_;
  const PieceTable& pieces_;
  FormattedPages pages_;
};

}  // namespace vellumor::formats::doc
