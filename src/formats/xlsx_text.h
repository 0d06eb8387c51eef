#pragma once
// Small text rules of the SpreadsheetML format shared by its part readers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumor::xlsx {

// The largest grid a worksheet can have: XFD1048576.
inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;

struct CellPosition {
  std::uint32_t row;     // from 0
  std::uint32_t column;  // from 0
};

// "B3" -> row 2, column 1. Empty when the text is no cell reference inside the grid.
std::optional<CellPosition> parse_cell_reference(std::string_view reference);

// A number cell's value as number_text would show it, without the round trip through a double:
// for a plain decimal ("-12.50") of at most 15 significant digits in the range number_text writes
// in fixed notation, that is the decimal itself without its padding zeros ("-12.5"). False, with
// out unchanged, for anything else.
bool append_plain_decimal(std::string& out, std::string_view value);

// Appends text with the format's "_xHHHH_" escapes (used for control characters such as
// _x000D_) turned back into the characters they stand for; "_x005F_" escapes an underscore.
void append_unescaped(std::string& out, std::string_view text);

}  // namespace vellumor::xlsx
