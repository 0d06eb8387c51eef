#pragma once
// One worksheet part streamed cell by cell.

#include "formats/cell_text.h"
#include "formats/spreadsheet_source.h"
#include "formats/xlsx_shared_strings.h"
#include "formats/xlsx_styles.h"
#include "formats/xml_stream_parser.h"

namespace vellumor::xlsx {

struct WorksheetContext {
  const SharedStrings& shared_strings;
  const CellStyles& styles;
  cell_text::DateSystem date_system;
};

// Turns sheetData's rows and cells into (row, column, field text) calls. Formula cells give their
// cached value. Throws SpreadsheetError for a cell outside the grid or a shared-string index the
// table lacks.
class WorksheetHandler final : public formats::xml::StreamHandler {
 public:
  WorksheetHandler(const WorksheetContext& context, const CellVisitor& visit) : context_(context), visit_(visit) {}

  void start_element(std::string_view name, const formats::xml::Attributes& attributes) override;
  void end_element(std::string_view name) override;
  void text(std::string_view data) override;

 private:
  void start_row(const formats::xml::Attributes& attributes);
  void start_cell(const formats::xml::Attributes& attributes);
  void finish_cell();
  void number_cell_text();

  const WorksheetContext& context_;
  const CellVisitor& visit_;
  std::uint32_t row_ = 0;
  bool seen_row_ = false;
  std::uint32_t next_column_ = 0;

  std::uint32_t cell_row_ = 0;
  std::uint32_t cell_column_ = 0;
  std::string type_;
  std::uint64_t style_ = 0;
  std::string value_;
  std::string inline_text_;
  bool in_cell_ = false;
  bool in_value_ = false;
  bool in_inline_ = false;
  bool in_inline_text_ = false;
  int phonetic_depth_ = 0;
  std::string field_;
};

}  // namespace vellumor::xlsx
