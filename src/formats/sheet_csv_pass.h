#pragma once
// Frames a sheet and writes its CSV in the same pass over its cells.
//
// The frame (header row, first and last column) is only final after the last cell, yet every
// record depends on it. So the first rows are held back, compactly, until they pass a budget;
// then the frame seen so far is taken as the sheet's and rows are written as they arrive. Nearly
// every sheet keeps that frame to the end. One that does not (a column beyond the frame further
// down, rows out of file order, values so far apart that the blank rows between them would be
// mostly padding) makes the pass give up its file and only finish framing, and the caller
// writes the CSV from a second read. The output is the same either way.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/sheet_table.h"
#include "core/staged_file.h"

namespace vellumor {

class SheetCsvPass {
 public:
  static constexpr std::size_t kDefaultBudget = 4 << 20;

  // The CSV goes to a staged file in folder, created only once the sheet has rows to write.
  SheetCsvPass(std::size_t sheet_index, std::filesystem::path folder, std::size_t budget = kDefaultBudget);

  // The sheet's cells in file order. Throws SpreadsheetError (see SheetFramer) or when the disk
  // refuses the output.
  void add(std::uint32_t row, std::uint32_t column, std::string_view text);

  // After the last cell. Throws SpreadsheetError when the sheet is too sparse to write.
  void finish();

  const SheetTable& table() const { return framer_.table(); }
  // The finished CSV, or null when the sheet has no data rows or the pass gave up.
  std::unique_ptr<StagedFile> take_csv();

 private:
  struct HeldRow {
    std::uint32_t row;
    std::uint32_t first_column;
    std::uint32_t last_column;
    std::size_t text_end;  // in held_text_
  };
  enum class Mode { holding, writing, gave_up };

  void end_row();
  void start_writing();
  void write_row(std::uint32_t row, std::uint32_t first_column, std::uint32_t last_column, std::string_view fields);
  void give_up();

  SheetFramer framer_;
  std::filesystem::path folder_;
  std::size_t budget_;
  Mode mode_ = Mode::holding;

  // The row being read: its fields from its first to its last value, already in CSV form.
  bool row_open_ = false;
  std::uint32_t row_ = 0;
  std::uint32_t row_first_ = 0;
  std::uint32_t row_last_ = 0;
  std::string row_text_;

  std::vector<HeldRow> held_;
  std::string held_text_;

  // Fixed once writing starts.
  std::uint32_t header_row_ = 0;
  std::uint32_t first_column_ = 0;
  std::uint32_t last_column_ = 0;
  std::uint32_t next_row_ = 0;
  std::unique_ptr<StagedFile> file_;
};

}  // namespace vellumor
