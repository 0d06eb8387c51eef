#pragma once
// Where a sheet's values lie, and the rules that decide it. The header row is the first row
// holding a value; the columns run from the first to the last column holding a value anywhere in
// the sheet; trailing blank rows are dropped while blank rows between data rows stay as empty
// records.

#include <cstdint>
#include <string_view>

namespace vellumor {

struct SheetTable {
  std::size_t sheet_index = 0;
  bool has_values = false;
  std::uint32_t header_row = 0;
  std::uint32_t last_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_column = 0;
  std::uint64_t value_count = 0;
  std::uint64_t text_bytes = 0;
  // False when the file lists rows or cells out of order; writing then sorts them in memory.
  bool in_order = true;

  // Rows below the header row, up to the last row holding a value.
  std::size_t data_row_count() const { return has_values ? last_row - header_row : 0; }
  std::size_t column_count() const { return has_values ? std::size_t{last_column} - first_column + 1 : 0; }
  bool has_data() const { return data_row_count() > 0 && column_count() > 0; }
};

// Grows a SheetTable cell by cell, in file order. Empty texts are no values.
class SheetFramer {
 public:
  explicit SheetFramer(std::size_t sheet_index) { table_.sheet_index = sheet_index; }

  // Throws SpreadsheetError once the sheet's text passes what can sensibly be written as CSV.
  void add(std::uint32_t row, std::uint32_t column, std::string_view text);
  const SheetTable& table() const { return table_; }

 private:
  SheetTable table_;
  std::uint32_t previous_row_ = 0;
  std::uint32_t previous_column_ = 0;
};

// A sheet whose few values sit far apart (A1 and XFD1048576) would otherwise become gigabytes of
// commas: true when a table of `rows` x `columns` fields is too large for so few values.
bool too_sparse_to_write(std::uint64_t rows, std::uint64_t columns, std::uint64_t value_count);

// Throws SpreadsheetError when the whole table is too sparse to write.
void check_not_absurdly_sparse(const SheetTable& table);

}  // namespace vellumor
