#include "formats/xlsx_styles.h"

#include <charconv>
#include <map>

#include "formats/xml_stream_parser.h"

namespace vellumor::xlsx {

namespace {

// Styles beyond this many are ignored (Excel allows 64,000); a crafted part cannot grow the table.
constexpr std::size_t kMaxStyles = 1'000'000;

int parse_format_id(std::string_view text) {
  int value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

class StylesHandler final : public formats::xml::StreamHandler {
 public:
  void start_element(std::string_view name, const formats::xml::Attributes& attributes) override {
    if (name == "numFmt") {
      int id = -1;
      std::string_view code;
      for (const auto& [key, value] : attributes) {
        if (key == "numFmtId") id = parse_format_id(value);
        if (key == "formatCode") code = value;
      }
      if (id >= 0) custom_kinds[id] = cell_text::format_code_kind(code);
    } else if (name == "cellXfs") {
      in_cell_formats_ = true;
    } else if (name == "xf" && in_cell_formats_ && format_ids.size() < kMaxStyles) {
      int id = 0;
      for (const auto& [key, value] : attributes) {
        if (key == "numFmtId") id = parse_format_id(value);
      }
      format_ids.push_back(id);
    }
  }
  void end_element(std::string_view name) override {
    if (name == "cellXfs") in_cell_formats_ = false;
  }
  void text(std::string_view) override {}

  std::map<int, cell_text::DateTimeKind> custom_kinds;
  std::vector<int> format_ids;

 private:
  bool in_cell_formats_ = false;
};

}  // namespace

CellStyles::CellStyles(const formats::OoxmlPackage& package, const std::string& part_name) {
  StylesHandler handler;
  formats::xml::parse_part(package, part_name, handler);
  kinds_.reserve(handler.format_ids.size());
  for (int id : handler.format_ids) {
    // A workbook may redefine a built-in number (Excel writes its own codes for 14-22 at times).
    const auto custom = handler.custom_kinds.find(id);
    kinds_.push_back(custom != handler.custom_kinds.end() ? custom->second : cell_text::builtin_format_kind(id));
  }
}

}  // namespace vellumor::xlsx
