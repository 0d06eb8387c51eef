#include "formats/xls_cell_formats.h"

namespace vellumor::xls {

namespace {

constexpr std::size_t kMaxXfs = 65536;

using cell_text::DateTimeKind;

// Excel 2 and 3 numbered their built-in formats before the fraction formats (12 and 13 later)
// existed, so their dates and times sit two places lower.
DateTimeKind early_builtin_kind(int format_id) {
  if (format_id >= 12 && format_id <= 15) return DateTimeKind::date;
  if (format_id >= 16 && format_id <= 19) return DateTimeKind::time;
  if (format_id == 20) return DateTimeKind::date_time;
  return DateTimeKind::none;
}

}  // namespace

void CellFormats::add_format(int format_id, std::string_view code) {
  custom_[format_id] = cell_text::format_code_kind(code);
}

void CellFormats::add_xf(int format_id) {
  if (xf_formats_.size() < kMaxXfs) xf_formats_.push_back(format_id);
}

DateTimeKind CellFormats::format_kind(int format_id) const {
  // A workbook may redefine a built-in number with a code of its own.
  if (const auto custom = custom_.find(format_id); custom != custom_.end()) return custom->second;
  return biff_version_ <= 3 ? early_builtin_kind(format_id) : cell_text::builtin_format_kind(format_id);
}

void CellFormats::resolve() {
  xf_kinds_.clear();
  xf_kinds_.reserve(xf_formats_.size());
  for (const int format_id : xf_formats_) xf_kinds_.push_back(format_kind(format_id));
}

}  // namespace vellumor::xls
