#pragma once
// One sheet of a legacy workbook streamed cell by cell, from its BOF record to its EOF, with the
// same field texts as the .xlsx reader gives: numbers in shortest round-trip form, dates by their
// format as ISO 8601, TRUE/FALSE, error values as their text, formulas as their cached value.

#include <cstdint>

#include "formats/biff_record_reader.h"
#include "formats/spreadsheet_source.h"
#include "formats/xls_globals.h"

namespace vellumor::xls {

// Throws SpreadsheetError when the sheet's records are damaged, a cell lies outside the grid, a
// shared string is missing, or the sheet holds more cells or text than a sheet can.
void read_sheet_cells(RecordReader& reader, const WorkbookGlobals& globals, std::size_t sheet_index,
                      const CellVisitor& visit);

}  // namespace vellumor::xls
