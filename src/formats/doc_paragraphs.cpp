#include "formats/doc_paragraphs.h"

#include <algorithm>

#include "formats/doc_sprms.h"

namespace vellumor::formats::doc {

namespace {

// Word 97 nests tables up to 64 deep; a larger depth is damage, read as the deepest.
constexpr std::uint32_t MAX_DEPTH = 64;

struct TableSprms {
  bool in_table = false;
  bool row_end = false;
  std::uint32_t depth = 0;
  bool inner_cell_end = false;
  bool inner_row_end = false;
};

void apply(const Bytes& grpprl, bool word97, TableSprms& table) {
  for_each_sprm(grpprl, word97, [&](std::uint16_t opcode, const Bytes& operand) {
    const bool set = operand.size() >= 1 && operand.data()[0] != 0;
    if (word97) {
      switch (opcode) {
        case sprm::PARAGRAPH_IN_TABLE:
          table.in_table = set;
          break;
        case sprm::PARAGRAPH_ROW_END:
          table.row_end = set;
          break;
        case sprm::PARAGRAPH_INNER_CELL:
          table.inner_cell_end = set;
          break;
        case sprm::PARAGRAPH_INNER_ROW_END:
          table.inner_row_end = set;
          break;
        case sprm::PARAGRAPH_TABLE_DEPTH:
          if (operand.size() == 4) {
            const auto depth = static_cast<std::int32_t>(operand.u32(0, "paragraph properties"));
            table.depth = depth < 0 ? 0 : std::min<std::uint32_t>(static_cast<std::uint32_t>(depth), MAX_DEPTH);
          }
          break;
        default:
          break;
      }
    } else if (opcode == sprm::WORD6_IN_TABLE) {
      table.in_table = set;
    } else if (opcode == sprm::WORD6_ROW_END) {
      table.row_end = set;
    }
    return true;
  });
}

}  // namespace

ParagraphReader::ParagraphReader(const Fib& fib, const PieceTable& pieces, const Bytes& table_stream,
                                 ByteSource& word_document)
    : word97_(fib.word97), pieces_(pieces) {
  Bytes bins;
  if (table_stream.holds(fib.paragraph_bins.fc, fib.paragraph_bins.lcb)) {
    bins = table_stream.slice(fib.paragraph_bins.fc, fib.paragraph_bins.lcb, "bin table");
  }
  pages_ = FormattedPages(FormattedPages::Kind::paragraphs, fib, bins, word_document);
}

ParagraphProperties ParagraphReader::at(std::uint32_t fc, const Piece& piece) {
  ParagraphProperties properties;
  TableSprms table;
  if (const std::optional<Bytes> stored = pages_.properties_at(fc); stored && stored->size() >= 2) {
    properties.style = stored->u16(0, "paragraph properties");
    apply(stored->tail(2, "paragraph properties"), word97_, table);
  }
  // A fast-saved file may add properties to a piece: a group of sprms by index, or a single one
  // whose opcode is the Word 6 number.
  if ((piece.prm & 1) != 0) {
    const std::size_t group = piece.prm >> 1;
    if (group < pieces_.property_groups.size()) apply(pieces_.property_groups[group], word97_, table);
  } else if (piece.prm != 0) {
    const unsigned opcode = (piece.prm >> 1) & 0x7F;
    const bool set = (piece.prm >> 8) != 0;
    if (opcode == sprm::WORD6_IN_TABLE) table.in_table = set;
    if (opcode == sprm::WORD6_ROW_END) table.row_end = set;
  }
  // A row mark is in a table even when only its row flag was written.
  properties.depth = table.depth > 0 ? table.depth : (table.in_table || table.row_end ? 1 : 0);
  properties.row_end = table.row_end;
  properties.inner_cell_end = table.inner_cell_end;
  properties.inner_row_end = table.inner_row_end;
  return properties;
}

}  // namespace vellumor::formats::doc
