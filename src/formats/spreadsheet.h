#pragma once
// The spreadsheet layer the Excel extractor talks to: open a workbook, list its sheets, turn a
// sheet into a CSV table with a header row.
//
// Framing (sheet_table.h): the header row is the first row holding a value; the columns run from
// the first to the last column holding a value anywhere in the sheet; trailing blank rows are
// dropped while blank rows between data rows stay as empty records. Header cells are written as
// they stand. A merged area keeps its value in its top-left cell only, as the file stores it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/sheet_table.h"
#include "formats/spreadsheet_source.h"
#include "core/staged_file.h"

namespace vellumor {

class XlsxWorkbook;

// A sheet read and, when it has data rows, already written as CSV under a temporary name in its
// folder; commit gives the file its name. Dropped uncommitted, it leaves nothing behind.
class SheetCsv {
 public:
  SheetCsv(SheetTable table, std::unique_ptr<StagedFile> file) : table_(table), file_(std::move(file)) {}

  const SheetTable& table() const { return table_; }
  // Throws std::runtime_error naming csv_path when the file cannot be put there.
  void commit(const std::filesystem::path& csv_path);

 private:
  SheetTable table_;
  std::unique_ptr<StagedFile> file_;
};

class Spreadsheet {
 public:
  enum class Format { xlsx, xls };

  explicit Spreadsheet(std::unique_ptr<SpreadsheetSource> source);
  // Opens through the .xlsx or the .xls reader; throws SpreadsheetError when that fails.
  static Spreadsheet open(const std::filesystem::path& path, Format format);

  const std::vector<std::string>& sheet_names() const { return source_->sheet_names(); }
  // The .xlsx reader behind this workbook (for its drawings), or null for another format.
  const XlsxWorkbook* xlsx() const;

  // Reads the sheet once, framing it and writing its CSV into folder as it goes (a sheet whose
  // frame changes late is read a second time; see sheet_csv_pass.h). Memory stays flat however
  // large the sheet is. every_rows, when given, is called now and then between rows (to stop a
  // long read); what it throws passes out and no file is left.
  SheetCsv convert_sheet(std::size_t sheet_index, const std::filesystem::path& folder,
                         const std::function<void()>& every_rows = {});

  // The frame alone, from one pass over the cells.
  SheetTable read_sheet(std::size_t sheet_index);
  // Streams the table's header row and data rows to a CSV file from a fresh read of the sheet.
  void write_csv(const SheetTable& table, const std::filesystem::path& csv_path);

  // How much of a sheet's start may be held back while its frame settles (for tests).
  void set_hold_budget(std::size_t bytes) { hold_budget_ = bytes; }

 private:
  void write_rows(const SheetTable& table, StagedFile& file);

  std::unique_ptr<SpreadsheetSource> source_;
  std::size_t hold_budget_;
};

}  // namespace vellumor
