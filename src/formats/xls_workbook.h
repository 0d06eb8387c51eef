#pragma once
// Legacy Excel workbooks (BIFF2 to BIFF8 in an OLE container) through FreeXL.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/spreadsheet_source.h"

namespace vellumor {

class XlsWorkbook final : public SpreadsheetSource {
 public:
  // Throws SpreadsheetError when the file is no readable .xls workbook (HTML or CSV under an .xls
  // name, encrypted, damaged or truncated).
  explicit XlsWorkbook(const std::filesystem::path& path);

  const std::vector<std::string>& sheet_names() const override { return sheet_names_; }
  void read_cells(std::size_t sheet_index, const CellVisitor& visit) override;

  // The library version, or throws when FreeXL cannot be used.
  static std::string library_version();

 private:
  struct HandleCloser {
    void operator()(const void* handle) const;
  };
  std::unique_ptr<const void, HandleCloser> handle_;
  std::vector<std::string> sheet_names_;
};

}  // namespace vellumor
