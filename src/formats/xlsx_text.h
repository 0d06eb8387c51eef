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

// Appends text with the format's "_xHHHH_" escapes (used for control characters such as
// _x000D_) turned back into the characters they stand for; "_x005F_" escapes an underscore.
void append_unescaped(std::string& out, std::string_view text);

}  // namespace vellumor::xlsx
