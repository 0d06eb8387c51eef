#pragma once
// .xlsx workbooks: sheet list, shared strings and date styles read once; each worksheet streamed
// on every read, so memory does not grow with the sheet. The same open package also serves the
// sheets' drawings.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/spreadsheet_source.h"
#include "formats/xlsx_drawings.h"
#include "formats/zip_archive.h"

namespace vellumor::formats {
class OoxmlPackage;
}

namespace vellumor {

namespace xlsx {
struct WorkbookInfo;
class SharedStrings;
class CellStyles;
}  // namespace xlsx

class XlsxWorkbook final : public SpreadsheetSource {
 public:
  // Throws PackageError or SpreadsheetError when the file is no readable .xlsx workbook.
  // The limits bound how far any part may inflate (zip bombs).
  explicit XlsxWorkbook(const std::filesystem::path& path, formats::ZipLimits limits = {});
  ~XlsxWorkbook() override;

  const std::vector<std::string>& sheet_names() const override { return sheet_names_; }
  // Chart sheets and sheets whose part is missing have no cells.
  void read_cells(std::size_t sheet_index, const CellVisitor& visit) override;

  // The charts and pictures of the sheets, read from this workbook's package.
  XlsxDrawings drawings() const;

  // The XML parser's version, or throws when it cannot be used.
  static std::string library_version();

 private:
  std::shared_ptr<formats::OoxmlPackage> package_;
  std::shared_ptr<xlsx::WorkbookInfo> info_;
  std::unique_ptr<xlsx::SharedStrings> shared_strings_;
  std::unique_ptr<xlsx::CellStyles> styles_;
  std::vector<std::string> sheet_names_;
};

}  // namespace vellumor
