#pragma once
// The spreadsheet layer the Excel extractor talks to: open a workbook, list its sheets, frame a
// sheet as a table with a header row, write that table as CSV.
//
// Framing: the header row is the first row holding a value; the columns run from the first to the
// last column holding a value anywhere in the sheet; trailing blank rows are dropped while blank
// rows between data rows stay as empty records. Header cells are written as they stand. A merged
// area keeps its value in its top-left cell only, as the file stores it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/spreadsheet_source.h"

namespace vellumor {

// Where a sheet's values lie; found by one streaming pass over its cells.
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
};

class Spreadsheet {
 public:
  enum class Format { xlsx, xls };

  explicit Spreadsheet(std::unique_ptr<SpreadsheetSource> source);
  // Opens through the .xlsx or the .xls reader; throws SpreadsheetError when that fails.
  static Spreadsheet open(const std::filesystem::path& path, Format format);

  const std::vector<std::string>& sheet_names() const { return source_->sheet_names(); }

  // Called every few thousand cells while a sheet is read, so that a caller can stop a large
  // sheet part-way by throwing from it.
  void set_interruption_check(std::function<void()> check) { interruption_check_ = std::move(check); }

  SheetTable read_sheet(std::size_t sheet_index);
  // Streams the table's header row and data rows to a CSV file (reading the sheet a second time,
  // so memory stays flat however large the sheet is).
  void write_csv(const SheetTable& table, const std::filesystem::path& csv_path);

 private:
  void tick() {
    if ((++cells_seen_ & 0xFFF) == 0 && interruption_check_) interruption_check_();
  }

  std::unique_ptr<SpreadsheetSource> source_;
  std::function<void()> interruption_check_;
  std::uint64_t cells_seen_ = 0;
};

}  // namespace vellumor
