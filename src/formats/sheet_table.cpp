#include "formats/sheet_table.h"

#include <algorithm>
#include <string>

#include "formats/spreadsheet_source.h"

namespace vellumor {

namespace {

// Past this many fields a table must be at least 1% filled to be written.
constexpr std::uint64_t kSparseAreaLimit = 20'000'000;

// No real sheet comes near this much text; a crafted one can, by pointing thousands of cells at one
// huge shared string. Checked while framing, before anything is written.
constexpr std::uint64_t kMaxSheetTextBytes = 1ull << 30;

}  // namespace

void SheetFramer::add(std::uint32_t row, std::uint32_t column, std::string_view text) {
  if (text.empty()) return;
  if (!table_.has_values) {
    table_.has_values = true;
    table_.header_row = table_.last_row = row;
    table_.first_column = table_.last_column = column;
  } else if (row < previous_row_ || (row == previous_row_ && column <= previous_column_)) {
    table_.in_order = false;
  }
  table_.header_row = std::min(table_.header_row, row);
  table_.last_row = std::max(table_.last_row, row);
  table_.first_column = std::min(table_.first_column, column);
  table_.last_column = std::max(table_.last_column, column);
  ++table_.value_count;
  table_.text_bytes += text.size();
  if (table_.text_bytes > kMaxSheetTextBytes) {
    throw SpreadsheetError("the sheet's cells hold more than " + std::to_string(kMaxSheetTextBytes >> 20) +
                           " MB of text, too much to write as CSV");
  }
  previous_row_ = row;
  previous_column_ = column;
}

bool too_sparse_to_write(std::uint64_t rows, std::uint64_t columns, std::uint64_t value_count) {
  const std::uint64_t area = rows * columns;
  return area > kSparseAreaLimit && value_count * 100 < area;
}

void check_not_absurdly_sparse(const SheetTable& table) {
  const std::uint64_t rows = table.data_row_count() + 1;
  if (too_sparse_to_write(rows, table.column_count(), table.value_count)) {
    throw SpreadsheetError("the sheet's used range (" + std::to_string(rows) + " rows x " +
                           std::to_string(table.column_count()) + " columns) holds only " +
                           std::to_string(table.value_count) + " values; not writing that much blank CSV");
  }
}

}  // namespace vellumor
