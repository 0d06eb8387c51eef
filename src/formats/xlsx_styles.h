#pragma once
// Which cell styles of an .xlsx workbook show their numbers as dates, times or durations.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/cell_text.h"
#include "formats/ooxml_package.h"

namespace vellumor::xlsx {

class CellStyles {
 public:
  CellStyles() = default;
  // Reads the styles part; throws PackageError when it is damaged.
  CellStyles(const formats::OoxmlPackage& package, const std::string& part_name);

  // The kind for a cell's style index (its s attribute); unknown indexes are plain numbers.
  cell_text::DateTimeKind kind(std::uint64_t style_index) const {
    return style_index < kinds_.size() ? kinds_[style_index] : cell_text::DateTimeKind::none;
  }

  void add_style(cell_text::DateTimeKind kind) { kinds_.push_back(kind); }

 private:
  std::vector<cell_text::DateTimeKind> kinds_;
};

}  // namespace vellumor::xlsx
