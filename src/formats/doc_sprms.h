#pragma once
// Walks a list of property modifiers (sprms): each an opcode and an operand whose length the
// opcode tells. Word 97 and later use two-byte opcodes that carry their operand's size; Word 6/95
// used one-byte opcodes whose sizes are a fixed table.

#include <cstdint>

#include "formats/doc_bytes.h"

namespace vellumor::formats::doc {

// The Word 6/95 opcodes and the Word 97 opcodes this reader acts on.
namespace sprm {
constexpr std::uint16_t PARAGRAPH_IN_TABLE = 0x2416;
constexpr std::uint16_t PARAGRAPH_ROW_END = 0x2417;
constexpr std::uint16_t PARAGRAPH_INNER_CELL = 0x244B;
constexpr std::uint16_t PARAGRAPH_INNER_ROW_END = 0x244C;
constexpr std::uint16_t PARAGRAPH_TABLE_DEPTH = 0x6649;
constexpr std::uint16_t PARAGRAPH_LIST = 0x460B;        // ilfo
constexpr std::uint16_t PARAGRAPH_LIST_LEVEL = 0x260A;  // ilvl
constexpr std::uint16_t CHARACTER_PICTURE_LOCATION = 0x6A03;
constexpr std::uint16_t CHARACTER_DATA = 0x0806;  // the character refers to form-field data
constexpr std::uint16_t TABLE_DEFINITION = 0xD608;
constexpr std::uint16_t TABLE_DEFINITION_OLD = 0xD606;  // with Word 6 cell descriptors
constexpr std::uint16_t TABLE_MERGE = 0x5624;
constexpr std::uint16_t TABLE_SPLIT = 0x5625;
constexpr std::uint16_t TABLE_VERTICAL_MERGE = 0xD62B;
constexpr std::uint16_t WORD6_IN_TABLE = 24;
constexpr std::uint16_t WORD6_ROW_END = 25;
constexpr std::uint16_t WORD6_TABLE_DEFINITION_OLD = 188;
constexpr std::uint16_t WORD6_TABLE_DEFINITION = 190;
constexpr std::uint16_t WORD6_TABLE_MERGE = 197;
constexpr std::uint16_t WORD6_TABLE_SPLIT = 198;
}  // namespace sprm

// Calls visit(opcode, operand) for each sprm in order and stops at the first whose operand would
// run past the end (the rest cannot be told apart). visit returns false to stop early.
template <typename Visit>
void for_each_sprm(const Bytes& grpprl, bool word97, Visit&& visit);

// The length of the operand of the sprm at offset, or -1 when it cannot be told.
std::int64_t sprm_operand_size(const Bytes& grpprl, std::uint64_t offset, bool word97);

template <typename Visit>
void for_each_sprm(const Bytes& grpprl, bool word97, Visit&& visit) {
  const std::uint64_t opcode_size = word97 ? 2 : 1;
  std::uint64_t offset = 0;
  while (grpprl.holds(offset, opcode_size)) {
    const std::uint16_t opcode =
        word97 ? static_cast<std::uint16_t>(grpprl.data()[offset] | (grpprl.data()[offset + 1] << 8))
               : std::uint16_t{grpprl.data()[offset]};
    const std::int64_t size = sprm_operand_size(grpprl, offset, word97);
    if (size < 0) return;
    // A variable-length operand includes its own length field, which the visitor does not need.
    const std::uint64_t operand_start = offset + opcode_size;
    if (!grpprl.holds(operand_start, static_cast<std::uint64_t>(size))) return;
    if (!visit(opcode, Bytes(grpprl.span().subspan(operand_start, static_cast<std::size_t>(size))))) return;
    offset = operand_start + static_cast<std::uint64_t>(size);
  }
}

}  // namespace vellumor::formats::doc
