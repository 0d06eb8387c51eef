/*
 * Turns one sheet of a workbook into a CSV table, pulling cells from the source through a
 * callback. convert_sheet frames and writes in a single pass where it can; otherwise it falls back
 * to write_rows, which reads the sheet again with the frame already known. write_csv takes that
 * second step alone, for a frame such as read_sheet returns. Rows go to a staged file that gets
 * its final name on commit, which is reached only after the rows have been written.
 */
#include "formats/spreadsheet.h"

#include <map>
#include <string_view>

#include "core/text_file.h"
#include "formats/csv_writer.h"
#include "formats/sheet_csv_pass.h"
#include "formats/xls_workbook.h"
#include "formats/xlsx_workbook.h"

namespace vellumor {

namespace {

// Cells between two calls of the caller's check during a sheet.
constexpr std::uint64_t kCellsPerCheck = 1 << 16;

// Writes rows as the cells arrive, filling skipped rows with empty records.
class RowStreamer {
 public:
  RowStreamer(const SheetTable& table, StagedFile& file)
      : table_(table), file_(file), fields_(table.column_count()), next_row_(table.header_row) {}

  // Rows must arrive in ascending order, since a row is written as soon as a later one starts and
  // cannot be reopened. Empty texts are dropped because the frame's columns need not cover them.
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
    // With the header in row 2 and cells in rows 2 and 5, the call for row 5 writes row 2 from
    // fields_, then rows 3 and 4 as blank records.
    while (next_row_ < row) {
      line_.clear();
      line_.append(csv_record(fields_));
      line_.append(LINE_END);
      file_.append(line_);
      if (row_open_ && next_row_ == current_row_) {
        // Without this, the skipped rows that follow would repeat the old values instead of being
        // blank.
        for (auto& field : fields_) field.clear();
        row_open_ = false;
      }
      ++next_row_;
    }
  }

  const SheetTable& table_;
  StagedFile& file_;
  std::vector<std::string> fields_;
  std::string line_;
  std::uint32_t next_row_;
  std::uint32_t current_row_ = 0;
  bool row_open_ = false;
};

}  // namespace

void SheetCsv::commit(const std::filesystem::path& csv_path) {
  // file_ is null for a sheet without data rows and again after a successful commit, so a second
  // commit throws too.
  if (!file_) throw SpreadsheetError("the sheet has no rows to write");
  file_->commit(csv_path);
  file_.reset();
}

Spreadsheet::Spreadsheet(std::unique_ptr<SpreadsheetSource> source)
    : source_(std::move(source)), hold_budget_(SheetCsvPass::kDefaultBudget) {}

Spreadsheet Spreadsheet::open(const std::filesystem::path& path, Format format) {
  if (format == Format::xls) return Spreadsheet(std::make_unique<XlsWorkbook>(path));
  return Spreadsheet(std::make_unique<XlsxWorkbook>(path));
}

// The workbook keeps ownership, so the pointer must not outlive it.
const XlsxWorkbook* Spreadsheet::xlsx() const { return dynamic_cast<const XlsxWorkbook*>(source_.get()); }

SheetCsv Spreadsheet::convert_sheet(std::size_t sheet_index, const std::filesystem::path& folder,
                                    const std::function<void()>& every_rows) {
  SheetCsvPass pass(sheet_index, folder, hold_budget_);
  std::uint64_t cells = 0;
  source_->read_cells(sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
    // Cells are counted only when a check is given; it runs just before cell 65,536, 131,072 and
    // so on is added.
    if (every_rows && ++cells % kCellsPerCheck == 0) every_rows();
    pass.add(row, column, text);
  });
  pass.finish();
  const SheetTable& table = pass.table();
  if (!table.has_data()) return {table, nullptr};
  if (auto file = pass.take_csv()) return {table, std::move(file)};
  auto file = std::make_unique<StagedFile>(folder);
  write_rows(table, *file);
  return {table, std::move(file)};
}

SheetTable Spreadsheet::read_sheet(std::size_t sheet_index) {
  SheetFramer framer(sheet_index);
  source_->read_cells(sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
    framer.add(row, column, text);
  });
  return framer.table();
}

void Spreadsheet::write_csv(const SheetTable& table, const std::filesystem::path& csv_path) {
  StagedFile file(csv_path.parent_path());
  write_rows(table, file);
  file.commit(csv_path);
}

void Spreadsheet::write_rows(const SheetTable& table, StagedFile& file) {
  if (!table.has_values) throw SpreadsheetError("the sheet holds no values");
  check_not_absurdly_sparse(table);
  RowStreamer rows(table, file);
  if (table.in_order) {
    source_->read_cells(table.sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
      rows.add(row, column, text);
    });
  } else {
    // The streamer cannot go back to an earlier row, so out-of-order cells are first gathered in
    // memory, sorted by row and then column.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> sorted;
    source_->read_cells(table.sheet_index, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
      if (!text.empty()) sorted[{row, column}] = std::string(text);  // a repeated cell: the last one wins
    });
    for (const auto& [position, text] : sorted) rows.add(position.first, position.second, text);
  }
  rows.finish();
}

}  // namespace vellumor
