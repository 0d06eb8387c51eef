#pragma once
// The workbook's shared-string table, held compactly (one text buffer and an offset per entry) and
// under a ceiling, since a crafted table could otherwise swallow all memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ooxml_package.h"

namespace vellumor::xlsx {

class SharedStrings {
 public:
  SharedStrings() = default;
  // Reads the part; throws SpreadsheetError when it passes the ceiling, PackageError when it is
  // damaged.
  SharedStrings(const formats::OoxmlPackage& package, const std::string& part_name);

  std::size_t size() const { return ends_.size(); }
  // Throws SpreadsheetError for an index the table does not have.
  std::string_view at(std::uint64_t index) const;

  void add(std::string_view text);

 private:
  std::string text_;
  std::vector<std::uint64_t> ends_;
};

}  // namespace vellumor::xlsx
