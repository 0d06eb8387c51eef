#include "formats/spreadsheet.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "formats/csv_writer.h"
#include "formats/xls_workbook.h"
#include "formats/xlsx_workbook.h"

namespace vellumor {

namespace {

// A sheet whose few values sit far apart (A1 and XFD1048576) would otherwise become gigabytes of
// commas. Past this many fields a table must be at least 1% filled to be written.
constexpr std::uint64_t kSparseAreaLimit = 20'000'000;

// No real sheet comes near this much text; a crafted one can, by pointing thousands of cells at one
// huge shared string. Checked while framing, before anything is written.
constexpr std::uint64_t kMaxSheetTextBytes = 1ull << 30;

void check_not_absurdly_sparse(const SheetTable& table) {
  const std::uint64_t area = std::uint64_t{table.data_row_count() + 1} * table.column_count();
  if (area > kSparseAreaLimit && table.value_count * 100 < area) {
    throw SpreadsheetError("the sheet's used range (" + std::to_string(table.data_row_count() + 1) + " rows x " +
                           std::to_string(table.column_count()) + " columns) holds only " +
                           std::to_string(table.value_count) + " values; not writing that much blank CSV");
  }
}

// Writes rows as the cells arrive, filling skipped rows with empty records.
class RowStreamer {
 public:
  RowStreamer(const SheetTable& table, CsvWriter& writer)
      : table_(table), writer_(writer), fields_(table.column_count()), next_row_(table.header_row) {}

  void add(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (row < table_.header_row || row > table_.last_row || text.empty()) return;
    if (row != current_row_ || !row_open_) {
      flush_up_to(row);
      current_row_ = row;
      row_open_ = true;
    }
    fields_[column - table_.first_column].assign(text);
  }

  void finish() { flush_up_to(table_.last_row + 1); }

 private:
  // Writes the open row and the blank rows before `row`.
  void flush_up_to(std::uint32_t row) {
    while (next_row_ < row) {
      writer_.write_record(fields_);
      if (row_open_ && next_row_ == current_row_) {
        for (auto& field : fields_) field.clear();
        row_open_ = false;
      }
      ++next_row_;
    }
  }

  const SheetTable& table_;
  CsvWriter& writer_;
  std::vector<std::string> fields_;
  std::uint32_t next_row_;
  std::uint32_t current_row_ = 0;
  bool row_open_ = false;
};

}  // namespace

Spreadsheet::Spreadsheet(std::unique_ptr<SpreadsheetSource> source) : source_(std::move(source)) {}

Spreadsheet Spreadsheet::open(const std::filesystem::path& path, Format format) {
  if (format == Format::xls) return Spreadsheet(std::make_unique<XlsWorkbook>(path));
  return Spreadsheet(std::make_unique<XlsxWorkbook>(path));
}

SheetTable Spreadsheet::read_sheet(std::size_t sheet_index) {
  SheetTable table;
  table.sheet_index = sheet_index;
  std::uint32_t previous_row = 0;
  std::uint32_t previous_column = 0;
  source_->read_cells(sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
    tick();
    if (text.empty()) return;
    if (!table.has_values) {
      table.has_values = true;
      table.header_row = table.last_row = row;
      table.first_column = table.last_column = column;
    } else if (row < previous_row || (row == previous_row && column <= previous_column)) {
      table.in_order = false;
    }
    table.header_row = std::min(table.header_row, row);
    table.last_row = std::max(table.last_row, row);
    table.first_column = std::min(table.first_column, column);
    table.last_column = std::max(table.last_column, column);
    ++table.value_count;
    table.text_bytes += text.size();
    if (table.text_bytes > kMaxSheetTextBytes) {
      throw SpreadsheetError("the sheet's cells hold more than " + std::to_string(kMaxSheetTextBytes >> 20) +
                             " MB of text, too much to write as CSV");
    }
    previous_row = row;
    previous_column = column;
  });
  return table;
}

void Spreadsheet::write_csv(const SheetTable& table, const std::filesystem::path& csv_path) {
  if (!table.has_values) throw SpreadsheetError("the sheet holds no values");
  check_not_absurdly_sparse(table);
  CsvWriter writer(csv_path);
  RowStreamer rows(table, writer);
  if (table.in_order) {
    source_->read_cells(table.sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
      tick();
      rows.add(row, column, text);
    });
  } else {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> sorted;
    source_->read_cells(table.sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
      tick();
      if (!text.empty()) sorted[{row, column}] = std::string(text);  // a repeated cell: the last one wins
    });
    for (const auto& [position, text] : sorted) rows.add(position.first, position.second, text);
  }
  rows.finish();
  writer.close();
}

}  // namespace vellumor
