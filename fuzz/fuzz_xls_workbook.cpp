// The legacy .xls reader on raw bytes: the compound file, the BIFF records with their CONTINUE
// splits, the globals, shared strings, formats, the default-password decryption and every sheet.

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/spreadsheet.h"
#include "formats/xls_workbook.h"

using vellumor::Spreadsheet;
using vellumor::SpreadsheetError;
using vellumor::XlsWorkbook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    Spreadsheet workbook(XlsWorkbook::from_bytes(std::string(reinterpret_cast<const char*>(data), size)));
    for (std::size_t sheet = 0; sheet < workbook.sheet_names().size(); ++sheet) (void)workbook.read_sheet(sheet);
  } catch (const SpreadsheetError&) {
  }
  return 0;
}
