// The .xlsx reader on a worksheet part, the shared strings and the styles (separated by NUL
// bytes) in an otherwise well-formed workbook: the sheet streamed cell by cell through both XML
// readers, and framed as the CSV pass frames it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/ooxml_error.h"
#include "formats/spreadsheet.h"
#include "formats/xlsx_workbook.h"
#include "input_parts.h"
#include "memory_file.h"
#include "package_builder.h"

using vellumor::Spreadsheet;
using vellumor::SpreadsheetError;
using vellumor::XlsxWorkbook;
using vellumor::formats::PackageError;

namespace {

constexpr const char* kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<workbookPr/><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = vellumor::fuzz;
  const auto parts = fuzz::split_parts(data, size, 3);
  const std::string bytes = fuzz::package_bytes({
      {"[Content_Types].xml",
       fuzz::content_types_xml("xl/workbook.xml",
                               "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")},
      {"_rels/.rels", fuzz::relationships_xml({{"rId1", "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", fuzz::relationships_xml({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                              {"rId2", "sharedStrings", "sharedStrings.xml"},
                                                              {"rId3", "styles", "styles.xml"}})},
      {"xl/worksheets/sheet1.xml", parts[0]},
      {"xl/sharedStrings.xml", parts[1]},
      {"xl/styles.xml", parts[2]},
  });
  try {
    Spreadsheet workbook(std::make_unique<XlsxWorkbook>(fuzz::as_file(bytes)));
    for (std::size_t sheet = 0; sheet < workbook.sheet_names().size(); ++sheet) (void)workbook.read_sheet(sheet);
  } catch (const PackageError&) {
  } catch (const SpreadsheetError&) {
  }
  return 0;
}
