#pragma once
// The shared-string table of a BIFF8 workbook (the SST record and its CONTINUE records): the text
// of every LABELSST cell, kept as one block of UTF-8 so that a large table costs little more
// than its text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/biff_record_reader.h"

namespace vellumor::xls {

class SharedStrings {
 public:
  // Reads the table from the SST record the reader has just handed out (its body) and the CONTINUE
  // records after it. A declared count the rest of the stream could not hold is refused before
  // anything is allocated; a table cut short keeps the strings before the damage.
  void read(RecordReader& reader, std::span<const std::uint8_t> sst_body);

  std::size_t size() const { return ends_.size(); }
  // Throws SpreadsheetError for an index the table lacks.
  std::string_view at(std::uint32_t index) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace vellumor::xls
