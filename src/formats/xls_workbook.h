#pragma once
// Legacy Excel workbooks: BIFF8 (Excel 97-2003) and BIFF5 (Excel 5 and 95) in an OLE compound
// file, and single-sheet BIFF2-4 files. The workbook-wide records are read once; each sheet is
// streamed record by record on every read, so memory does not grow with the sheet.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/spreadsheet_source.h"

namespace vellumor::formats {
class ByteSource;
class CompoundFile;
}  // namespace vellumor::formats

namespace vellumor::xls {
struct WorkbookGlobals;
class RecordReader;

// The stream of the compound file that holds the workbook, in the order Excel looks for them
// (BIFF8, then BIFF5); names are compared without regard to case.
inline constexpr std::array<std::string_view, 2> kWorkbookStreamNames = {"Workbook", "Book"};
}  // namespace vellumor::xls

namespace vellumor {

class XlsWorkbook final : public SpreadsheetSource {
 public:
  // Throws SpreadsheetError when the file is no readable .xls workbook (HTML or CSV under an .xls
  // name, a zip package, encrypted with a real password, damaged or truncated, an older format).
  explicit XlsWorkbook(const std::filesystem::path& path);
  // The same for a file's bytes held in memory (the entry point for fuzzing).
  static std::unique_ptr<XlsWorkbook> from_bytes(std::string bytes);
  ~XlsWorkbook() override;

  const std::vector<std::string>& sheet_names() const override { return sheet_names_; }
  // Streams the sheet's cells; chart, macro and module sheets have none.
  void read_cells(std::size_t sheet_index, const CellVisitor& visit) override;

  // Things done while opening that the user should hear of (a workbook decrypted with Excel's
  // default password), as result warnings.
  const std::vector<std::string>& notes() const { return notes_; }

  // The container library's version, or throws when it cannot be used.
  static std::string library_version();

 private:
  XlsWorkbook() = default;
  void open_records();

  std::string bytes_;  // the whole file, for a workbook opened from memory
  std::unique_ptr<formats::CompoundFile> container_;
  std::unique_ptr<formats::ByteSource> stream_;
  std::unique_ptr<xls::RecordReader> reader_;
  std::unique_ptr<xls::WorkbookGlobals> globals_;
  std::vector<std::string> sheet_names_;
  std::vector<std::string> notes_;
};

}  // namespace vellumor
