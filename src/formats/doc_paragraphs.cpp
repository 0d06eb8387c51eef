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
  ListSprms list;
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
        case sprm::PARAGRAPH_LIST:
          if (operand.size() == 2) table.list.list = operand.u16(0, "paragraph properties");
          break;
        case sprm::PARAGRAPH_LIST_LEVEL:
          if (operand.size() == 1) table.list.level = operand.data()[0];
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

// Word allows 63 cells in a row; a definition of more is damage.
constexpr std::size_t MAX_CELLS = 63;

// The Word 97 cell descriptor carries borders of four bytes, the older one of two.
constexpr std::size_t CELL_DESCRIPTOR = 20;
constexpr std::size_t OLD_CELL_DESCRIPTOR = 10;

// operand: its two-byte length, the cell count, the cell boundaries, then a descriptor per cell
// (fewer when the writer left trailing ones out). A definition that cannot be read leaves the row
// without one, so that its cells are taken as stored.
void define_row(const Bytes& operand, std::size_t descriptor, RowLayout& row) {
  row.boundaries.clear();
  row.merges.clear();
  if (!operand.holds(2, 1)) return;
  const std::size_t cells = operand.data()[2];
  const std::uint64_t descriptors = 3 + 2 * (std::uint64_t{cells} + 1);
  if (cells == 0 || cells > MAX_CELLS || !operand.holds(3, descriptors - 3)) return;
  row.boundaries.resize(cells + 1);
  for (std::size_t i = 0; i <= cells; ++i) {
    row.boundaries[i] = static_cast<std::int16_t>(operand.u16(3 + 2 * i, "table row"));
  }
  row.merges.assign(cells, 0);
  for (std::size_t i = 0; i < cells && operand.holds(descriptors + i * descriptor, 2); ++i) {
    const std::uint16_t flags = operand.u16(descriptors + i * descriptor, "table row");
    std::uint8_t merge = 0;
    if ((flags & 0x01) != 0) merge |= cell_merge::FIRST;
    if ((flags & 0x02) != 0) merge |= cell_merge::FOLLOWS;
    // The older descriptor knows no vertical merges; its other bits mean other things.
    if (descriptor == CELL_DESCRIPTOR && (flags & 0x20) != 0) merge |= cell_merge::CONTINUES;
    if (descriptor == CELL_DESCRIPTOR && (flags & 0x40) != 0) merge |= cell_merge::RESTARTS;
    row.merges[i] = merge;
  }
}

// Cells first to limit - 1 merged across (merge) or split apart again.
void merge_across(const Bytes& operand, bool merge, RowLayout& row) {
  if (operand.size() < 2) return;
  const std::size_t first = operand.data()[0];
  const std::size_t limit = std::min<std::size_t>(operand.data()[1], row.merges.size());
  for (std::size_t i = first; i < limit; ++i) {
    row.merges[i] = static_cast<std::uint8_t>(row.merges[i] & ~(cell_merge::FIRST | cell_merge::FOLLOWS));
    if (merge) row.merges[i] |= i == first ? cell_merge::FIRST : cell_merge::FOLLOWS;
  }
}

void apply_row(const Bytes& grpprl, bool word97, RowLayout& row) {
  for_each_sprm(grpprl, word97, [&](std::uint16_t opcode, const Bytes& operand) {
    if (word97) {
      switch (opcode) {
        case sprm::TABLE_DEFINITION:
          define_row(operand, CELL_DESCRIPTOR, row);
          break;
        case sprm::TABLE_DEFINITION_OLD:
          define_row(operand, OLD_CELL_DESCRIPTOR, row);
          break;
        case sprm::TABLE_MERGE:
        case sprm::TABLE_SPLIT:
          merge_across(operand, opcode == sprm::TABLE_MERGE, row);
          break;
        case sprm::TABLE_VERTICAL_MERGE:
          // Its own length byte, the cell, then 1 for a continuation or 3 for a start.
          if (operand.size() >= 3 && operand.data()[1] < row.merges.size()) {
            std::uint8_t& merge = row.merges[operand.data()[1]];
            merge = static_cast<std::uint8_t>(merge & ~(cell_merge::CONTINUES | cell_merge::RESTARTS));
            if ((operand.data()[2] & 1) != 0) merge |= cell_merge::CONTINUES;
            if ((operand.data()[2] & 2) != 0) merge |= cell_merge::RESTARTS;
          }
          break;
        default:
          break;
      }
    } else if (opcode == sprm::WORD6_TABLE_DEFINITION || opcode == sprm::WORD6_TABLE_DEFINITION_OLD) {
      define_row(operand, OLD_CELL_DESCRIPTOR, row);
    } else if (opcode == sprm::WORD6_TABLE_MERGE || opcode == sprm::WORD6_TABLE_SPLIT) {
      merge_across(operand, opcode == sprm::WORD6_TABLE_MERGE, row);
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
  Bytes grpprl;
  if (const std::optional<Bytes> stored = pages_.properties_at(fc); stored && stored->size() >= 2) {
    properties.style = stored->u16(0, "paragraph properties");
    grpprl = stored->tail(2, "paragraph properties");
    apply(grpprl, word97_, table);
  }
  // A fast-saved file may add properties to a piece: a group of sprms by index, or a single one
  // whose opcode is the Word 6 number.
  const Bytes* group = nullptr;
  if ((piece.prm & 1) != 0) {
    const std::size_t index = piece.prm >> 1;
    if (index < pieces_.property_groups.size()) {
      group = &pieces_.property_groups[index];
      apply(*group, word97_, table);
    }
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
  properties.list = table.list;
  if (table.row_end) {
    // The row's layout rides on its mark; most marks are not row marks, so only these pay for it.
    row_.boundaries.clear();
    row_.merges.clear();
    apply_row(grpprl, word97_, row_);
    if (group != nullptr) apply_row(*group, word97_, row_);
  }
  return properties;
}

}  // namespace vellumor::formats::doc
