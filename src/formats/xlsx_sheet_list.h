#pragma once
// The workbook part of an .xlsx package: its sheets in workbook order, where each one lives, and
// which date system the workbook counts in.

#include <string>
#include <vector>

#include "formats/cell_text.h"
#include "formats/ooxml_package.h"

namespace vellumor::xlsx {

struct SheetEntry {
  std::string name;
  std::string part_name;  // the sheet's part; "" when its relationship is missing or points nowhere
  bool holds_cells = false;  // false for chart sheets (and sheets that cannot be found)
};

struct WorkbookInfo {
  std::string workbook_part;
  std::vector<SheetEntry> sheets;
  cell_text::DateSystem date_system = cell_text::DateSystem::from_1900;
  std::string shared_strings_part;  // "" when there is none
  std::string styles_part;          // "" when there is none
};

// Throws PackageError when the package has no workbook part or it cannot be read.
WorkbookInfo read_workbook_info(const formats::OoxmlPackage& package);

}  // namespace vellumor::xlsx
