#pragma once
// What every workbook reader (.xlsx, .xls) gives the spreadsheet layer: its sheet names and, per
// sheet, its cells already turned into field text. Cells stream out one at a time, so no reader
// has to hold a whole sheet.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor {

// A workbook that cannot be read; the message says why in words a user understands.
class SpreadsheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// row and column count from 0; the text is what the CSV field shows.
using CellVisitor = std::function<void(std::uint32_t row, std::uint32_t column, std::string_view text)>;

class SpreadsheetSource {
 public:
  virtual ~SpreadsheetSource() = default;

  // In workbook order, as the workbook spells them.
  virtual const std::vector<std::string>& sheet_names() const = 0;

  // Calls visit for the sheet's cells in the order the file holds them (normally row by row, left
  // to right). May be called more than once for the same sheet.
  virtual void read_cells(std::size_t sheet_index, const CellVisitor& visit) = 0;
};

}  // namespace vellumor
