/*
 * Works out how many bytes an sprm's operand takes, which is what lets for_each_sprm step from one
 * sprm to the next. Word 6/95 opcodes are looked up in a table built at compile time, while Word
 * 97 opcodes carry a size code in their top three bits. Operands of variable length go to helpers
 * that read the length stored in the data. Sizes include that length field but not the opcode, and
 * -1 ends the walk.
 */
#include "formats/doc_sprms.h"

#include <array>

namespace vellumor::formats::doc {

namespace {

// Operand sizes of the Word 6/95 opcodes. 0: unknown (the walk stops), VARIABLE: a length byte
// then that many bytes, TABS: the tab-change operand, WIDE: a two-byte length then that many.
constexpr std::int8_t VARIABLE = -1;
constexpr std::int8_t TABS = -2;
constexpr std::int8_t WIDE = -3;

// Entries not set here stay 0, the mark of an unknown opcode. Real sizes are positive, so they
// cannot be mistaken for the negative markers.
constexpr std::array<std::int8_t, 256> word6_sizes() {
  std::array<std::int8_t, 256> sizes{};
  const auto set = [&sizes](int first, int last, std::int8_t size) {
    for (int opcode = first; opcode <= last; ++opcode) sizes[static_cast<std::size_t>(opcode)] = size;
  };
  set(2, 2, 2);
  set(3, 3, VARIABLE);
  set(4, 11, 1);
  set(12, 12, VARIABLE);
  set(13, 14, 1);
  set(15, 15, VARIABLE);
  set(16, 19, 2);
  set(20, 20, 4);
  set(21, 22, 2);
  set(23, 23, TABS);
  set(24, 25, 1);
  set(26, 28, 2);
  set(29, 29, 1);
  set(30, 36, 2);
  set(37, 37, 1);
  set(38, 43, 2);
  set(44, 44, 1);
  set(45, 49, 2);
  set(50, 51, 1);
  set(52, 52, VARIABLE);
  set(53, 58, 1);
  set(59, 60, 2);
  set(65, 67, 1);
  set(68, 68, VARIABLE);
  set(69, 69, 2);
  set(70, 70, 4);
  set(71, 71, 1);
  set(72, 72, 2);
  set(73, 73, 3);
  set(74, 74, VARIABLE);
  set(75, 75, 1);
  set(80, 80, 2);
  set(81, 81, VARIABLE);
  set(85, 92, 1);
  set(93, 93, 2);
  set(94, 94, 1);
  set(95, 95, 3);
  set(96, 97, 2);
  set(98, 98, 1);
  set(99, 99, 2);
  set(100, 100, 1);
  set(101, 101, 2);
  set(102, 102, 1);
  set(103, 103, VARIABLE);
  set(104, 104, 1);
  set(105, 106, VARIABLE);
  set(107, 107, 2);
  set(108, 108, VARIABLE);
  set(109, 110, 2);
  set(117, 119, 1);
  set(120, 120, VARIABLE);
  set(121, 124, 2);
  set(131, 132, 1);
  set(133, 133, VARIABLE);
  set(136, 137, 3);
  set(138, 139, 1);
  set(140, 141, 2);
  set(142, 143, 1);
  set(144, 145, 2);
  set(146, 147, 1);
  set(148, 149, 2);
  set(150, 153, 1);
  set(154, 157, 2);
  set(158, 159, 1);
  set(160, 161, 2);
  set(162, 162, 1);
  set(164, 171, 2);
  set(182, 184, 2);
  set(185, 186, 1);
  set(187, 187, 12);
  set(188, 188, WIDE);
  set(189, 189, 2);
  set(190, 190, WIDE);
  set(191, 191, VARIABLE);
  set(192, 192, 4);
  set(193, 193, 5);
  set(194, 194, 4);
  set(195, 195, 2);
  set(196, 196, 4);
  set(197, 198, 2);
  set(199, 199, 5);
  set(200, 200, 4);
  return sizes;
}

// Has 256 entries, so a one-byte opcode cannot index past its end.
constexpr std::array<std::int8_t, 256> WORD6_SIZES = word6_sizes();

// The tab-change operand: a length byte, or 255 and then counted lists whose lengths give it.
std::int64_t tabs_operand_size(const Bytes& grpprl, std::uint64_t at) {
  if (!grpprl.holds(at, 1)) return -1;
  const std::uint8_t size = grpprl.data()[at];
  // Any other length counts the bytes after itself, so a length byte of 5 makes an operand of 6.
  if (size != 255) return 1 + std::int64_t{size};
  if (!grpprl.holds(at + 1, 1)) return -1;
  const std::uint64_t deleted = grpprl.data()[at + 1];
  // Each deleted tab takes 4 bytes, so the count of added tabs comes right after that list.
  const std::uint64_t added_at = at + 2 + 4 * deleted;
  if (!grpprl.holds(added_at, 1)) return -1;
  const std::uint64_t added = grpprl.data()[added_at];
  // Two deleted tabs and one added make 2 + 8 + 1 + 3 = 14 bytes: both leading bytes, the first
  // list, the second count and the second list.
  return static_cast<std::int64_t>(2 + 4 * deleted + 1 + 3 * added);
}

std::int64_t byte_length(const Bytes& grpprl, std::uint64_t at) {
  return grpprl.holds(at, 1) ? 1 + std::int64_t{grpprl.data()[at]} : -1;
}

std::int64_t word_length(const Bytes& grpprl, std::uint64_t at) {
  if (!grpprl.holds(at, 2)) return -1;
  // The length is little-endian and excludes its own two bytes: 10 00 hex stands for 16 and gives
  // 18.
  return 2 + std::int64_t{static_cast<std::uint16_t>(grpprl.data()[at] | (grpprl.data()[at + 1] << 8))};
}

}  // namespace

// Checks only that the opcode and the length fields it reads lie inside the list. The operand
// itself may still run past the end, so the caller must test that, as for_each_sprm does.
std::int64_t sprm_operand_size(const Bytes& grpprl, std::uint64_t offset, bool word97) {
  if (!word97) {
    if (!grpprl.holds(offset, 1)) return -1;
    const std::int8_t size = WORD6_SIZES[grpprl.data()[offset]];
    const std::uint64_t operand = offset + 1;
    switch (size) {
      case 0:
        return -1;
      case VARIABLE:
        return byte_length(grpprl, operand);
      case TABS:
        return tabs_operand_size(grpprl, operand);
      case WIDE:
        return word_length(grpprl, operand);
      default:
        return size;
    }
  }
  if (!grpprl.holds(offset, 2)) return -1;
  const auto opcode = static_cast<std::uint16_t>(grpprl.data()[offset] | (grpprl.data()[offset + 1] << 8));
  const std::uint64_t operand = offset + 2;
  // For example 0x6A03, the picture location, has 3 in its top bits and so a 4-byte operand. Code
  // 6 is the one left for the variable lengths below.
  switch (opcode >> 13) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 4:
    case 5:
      return 2;
    case 3:
      return 4;
    case 7:
      return 3;
    default:
      break;
  }
  // A table definition counts its length in two bytes, one more than the bytes that follow them.
  if (opcode == sprm::TABLE_DEFINITION || opcode == sprm::TABLE_DEFINITION_OLD) {
    const std::int64_t size = word_length(grpprl, operand);
    // A stored length of 10 means 9 bytes follow: word_length gives 12, and one less is 11, the
    // two length bytes and those 9.
    return size < 0 ? -1 : size - 1;
  }
  // This tab change has size code 6 like the others here, but its length byte may be 255, which
  // byte_length would take as a plain count.
  if (opcode == 0xC615) return tabs_operand_size(grpprl, operand);
  return byte_length(grpprl, operand);
}

}  // namespace vellumor::formats::doc
