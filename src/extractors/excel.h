#pragma once
// Workbooks (.xlsx, .xls; on request the Open XML twins .xlsm, .xltx, .xltm) to a folder of CSV files, one per non-empty sheet, plus the pictures
// placed on the sheets of an .xlsx workbook. Charts are counted, never drawn.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "config.h"
#include "core/markdown.h"
#include "extractors/base.h"
#include "extractors/output_names.h"

namespace vellumor {

class Spreadsheet;

class ExcelExtractor final : public BaseExtractor {
 public:
  explicit ExcelExtractor(config::FormatChoice formats = config::FormatChoice::standard);

  bool can_extract(const std::filesystem::path& filepath) const override;
  std::vector<std::string> output_suffixes() const override;

  bool xlsx_available = false;
  // The .xls reader's library is loaded on the first legacy workbook, not when the program
  // starts, so it is probed then: once, with its warning logged once.
  bool xls_available() const;

 private:
  std::optional<std::string> refusal(const Document& document) const override;
  void extract_document(const Document& document, ExtractionResult& result) override;
  std::string success_line(const Document& document, const ExtractionResult& result) const override;
  // markdown, when the run asks for it, gains the sheet's section.
  void _extract_sheet(Spreadsheet& workbook, std::size_t sheet_index, const std::string& sheet_name,
                      const Document& document, OutputNames& sheet_files, ExtractionResult& result,
                      markdown::Blocks* markdown);
  void _extract_charts(const Spreadsheet& workbook, const std::filesystem::path& workbook_folder,
                       ExtractionResult& result);

  config::FormatChoice formats_;
  mutable std::once_flag xls_probe_;
  mutable bool xls_available_ = false;
};

}  // namespace vellumor
