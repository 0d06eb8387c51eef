#pragma once
// Which cells of a legacy workbook show their numbers as dates, times or durations: each cell names
// an XF record, the XF names a number format, and the format's code (or, for a built-in format,
// its number) decides.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "formats/cell_text.h"

namespace vellumor::xls {

class CellFormats {
 public:
  explicit CellFormats(int biff_version = 8) : biff_version_(biff_version) {}

  // A FORMAT record's code. BIFF5 and BIFF8 number their formats; BIFF2-4 count them in order.
  void add_format(int format_id, std::string_view code);
  // An XF record's number format, in XF order; XFs past the 65,536 a cell can name are ignored.
  void add_xf(int format_id);
  // Fixes every XF's kind once the records that define them have been read (a FORMAT record may
  // follow the XF that uses it).
  void resolve();

  cell_text::DateTimeKind format_kind(int format_id) const;
  cell_text::DateTimeKind xf_kind(std::uint16_t xf) const {
    return xf < xf_kinds_.size() ? xf_kinds_[xf] : cell_text::DateTimeKind::none;
  }

 private:
  int biff_version_;
  std::map<int, cell_text::DateTimeKind> custom_;
  std::vector<int> xf_formats_;
  std::vector<cell_text::DateTimeKind> xf_kinds_;
};

}  // namespace vellumor::xls
