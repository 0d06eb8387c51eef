#pragma once
// The charts and pictures placed on each sheet of an .xlsx workbook. Reads only the workbook part,
// the sheets' relationships and their drawings: never a sheet's cells. Built from an open
// XlsxWorkbook it shares that workbook's package, so the file is opened once for both.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumor::formats {
class OoxmlPackage;
}

namespace vellumor {

namespace xlsx {
struct WorkbookInfo;
}

struct DrawingPicture {
  std::string drawing_part;
  std::string relationship_id;  // "" for a picture that only links to an outside file
};

struct SheetDrawings {
  std::size_t chart_count = 0;
  std::vector<DrawingPicture> pictures;  // in drawing order
};

class XlsxDrawings {
 public:
  // Throws PackageError when the file is no readable .xlsx package.
  explicit XlsxDrawings(const std::filesystem::path& path);
  XlsxDrawings(std::shared_ptr<const formats::OoxmlPackage> package, std::shared_ptr<const xlsx::WorkbookInfo> info);
  ~XlsxDrawings();

  const std::vector<std::string>& sheet_names() const { return sheet_names_; }
  // Throws PackageError when a drawing part is damaged.
  SheetDrawings sheet_drawings(std::size_t sheet_index) const;
  // The picture's bytes as stored; empty when the package does not hold them (a linked picture,
  // a missing relationship or part). Throws PackageError when the part is damaged or too large.
  std::optional<std::string> picture_bytes(const DrawingPicture& picture) const;

 private:
  std::shared_ptr<const formats::OoxmlPackage> package_;
  std::shared_ptr<const xlsx::WorkbookInfo> info_;
  std::vector<std::string> sheet_names_;
};

}  // namespace vellumor
