#pragma once
// Workbooks (.xlsx, .xls) to a folder of CSV files, one per non-empty sheet, plus the pictures
// placed on the sheets of an .xlsx workbook. Charts are counted, never drawn.

#include <filesystem>
#include <string>

#include "extractors/base.h"

namespace vellumor {

class Spreadsheet;

class ExcelExtractor final : public BaseExtractor {
 public:
  explicit ExcelExtractor(std::filesystem::path output_base);

  bool can_extract(const std::filesystem::path& filepath) const override;
  ExtractionResult extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir) override;

  bool xlsx_available = false;
  bool xls_available = false;

 private:
  void _extract_sheet(Spreadsheet& workbook, std::size_t sheet_index, const std::string& sheet_name,
                      const std::filesystem::path& workbook_folder, ExtractionResult& result);
  void _extract_charts(const Spreadsheet& workbook, const std::filesystem::path& workbook_folder,
                       ExtractionResult& result);
  void _run_steps(const std::filesystem::path& path, const std::filesystem::path& output_dir,
                  const std::string& extension, ExtractionResult& result);

  log::Logger log_;
};

}  // namespace vellumor
