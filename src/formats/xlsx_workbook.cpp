/*
 * Opens an .xlsx package, loads the tables its sheets share once, and parses a sheet's part afresh
 * on each read_cells call. The constructor fills the sheet list, shared strings and styles;
 * read_cells lends the latter two to a handler that passes cells on to the visitor.
 */
#include "formats/xlsx_workbook.h"

#include <expat.h>

#include "formats/ooxml_package.h"
#include "formats/xlsx_sheet_list.h"
#include "formats/xlsx_shared_strings.h"
#include "formats/xlsx_styles.h"
#include "formats/xlsx_worksheet_reader.h"
#include "formats/xml_stream_parser.h"

namespace vellumor {

XlsxWorkbook::XlsxWorkbook(const std::filesystem::path& path, formats::ZipLimits limits)
    : package_(std::make_shared<formats::OoxmlPackage>(path, ".xlsx", limits)),
      info_(std::make_shared<xlsx::WorkbookInfo>(xlsx::read_workbook_info(*package_))),
      shared_strings_(std::make_unique<xlsx::SharedStrings>()),
      styles_(std::make_unique<xlsx::CellStyles>()) {
  // A workbook without this part keeps the default-constructed table, so read_cells can
  // dereference the pointer either way. The styles below work alike.
  if (!info_->shared_strings_part.empty() && package_->has_part(info_->shared_strings_part)) {
    *shared_strings_ = xlsx::SharedStrings(*package_, info_->shared_strings_part);
  }
  if (!info_->styles_part.empty() && package_->has_part(info_->styles_part)) {
    *styles_ = xlsx::CellStyles(*package_, info_->styles_part);
  }
  for (const auto& sheet : info_->sheets) sheet_names_.push_back(sheet.name);
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
XlsxWorkbook::~XlsxWorkbook() = default;

void XlsxWorkbook::read_cells(std::size_t sheet_index, const CellVisitor& visit) {
  if (sheet_index >= info_->sheets.size()) throw SpreadsheetError("no such sheet");
  const auto& sheet = info_->sheets[sheet_index];
  if (!sheet.holds_cells || sheet.part_name.empty()) return;
  // The handler keeps references to context and visit, so both must live until parse_part returns.
  const xlsx::WorksheetContext context{*shared_strings_, *styles_, info_->date_system};
  xlsx::WorksheetHandler handler(context, visit);
  formats::xml::parse_part(*package_, sheet.part_name, handler);
}

XlsxDrawings XlsxWorkbook::drawings() const { return XlsxDrawings(package_, info_); }

std::string XlsxWorkbook::library_version() {
  const XML_LChar* version = XML_ExpatVersion();
  if (version == nullptr) throw SpreadsheetError("expat did not report its version");
  return version;
}

}  // namespace vellumor
