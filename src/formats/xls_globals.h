#pragma once
// The workbook-wide records of a legacy Excel file: its BIFF version, its sheets and where each
// starts, the code page, the date system, the number formats and the shared-string table, and
// whether it is encrypted.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/biff_record_reader.h"
#include "formats/cell_text.h"
#include "formats/codepage_text.h"
#include "formats/xls_cell_formats.h"
#include "formats/xls_shared_strings.h"

namespace vellumor::xls {

struct SheetEntry {
  std::string name;
  std::uint64_t offset = 0;  // of the sheet's BOF record in the stream
  // Where the next sheet starts (or the stream ends): a sheet's records never run past it, so a
  // crafted sheet list cannot make every sheet read the same records again.
  std::uint64_t end = 0;
  bool holds_cells = true;  // chart, macro and module sheets are listed but hold no cells we read
  std::string damage;       // why the sheet cannot be read, when its place in the stream is impossible
};

struct WorkbookGlobals {
  int biff_version = 8;  // 2, 3, 4, 5 (Excel 5 and 95) or 8 (Excel 97 to 2003)
  std::vector<SheetEntry> sheets;
  cell_text::DateSystem date_system = cell_text::DateSystem::from_1900;
  CellFormats formats;
  SharedStrings strings;
  CodepageText codepage;
  std::unique_ptr<RecordDecryptor> decryptor;
  std::string decryption_method;  // set when the workbook was decrypted with the default password
};

// Reads from the stream's start: the workbook globals up to their EOF record, or the whole sheet
// of a BIFF2-4 file (whose formats come with its cells). An encrypted workbook that Excel's default
// password opens leaves its decryptor set on the reader. Throws SpreadsheetError with the reason
// the file cannot be read (not a workbook, password-protected, an older format not supported).
WorkbookGlobals read_workbook_globals(RecordReader& reader);

}  // namespace vellumor::xls
