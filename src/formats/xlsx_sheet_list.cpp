#include "formats/xlsx_sheet_list.h"

#include <map>

#include "formats/xml_stream_parser.h"

namespace vellumor::xlsx {

namespace {

struct RawSheet {
  std::string name;
  std::string relationship_id;
};

class WorkbookHandler final : public formats::xml::StreamHandler {
 public:
  void start_element(std::string_view name, const formats::xml::Attributes& attributes) override {
    if (name == "sheet") {
      RawSheet sheet;
      for (const auto& [key, value] : attributes) {
        if (key == "name") sheet.name = value;
        if (key == "id") sheet.relationship_id = value;
      }
      sheets.push_back(std::move(sheet));
    } else if (name == "workbookPr") {
      for (const auto& [key, value] : attributes) {
        if (key == "date1904") date1904 = value == "1" || value == "true";
      }
    }
  }
  void end_element(std::string_view) override {}
  void text(std::string_view) override {}

  std::vector<RawSheet> sheets;
  bool date1904 = false;
};

}  // namespace

WorkbookInfo read_workbook_info(const formats::OoxmlPackage& package) {
  WorkbookInfo info;
  info.workbook_part = package.main_part_name();
  WorkbookHandler handler;
  formats::xml::parse_part(package, info.workbook_part, handler);
  info.date_system = handler.date1904 ? cell_text::DateSystem::from_1904 : cell_text::DateSystem::from_1900;

  std::map<std::string, formats::Relationship> by_id;
  for (const auto& relationship : package.relationships(info.workbook_part)) {
    if (relationship.external) continue;
    by_id.emplace(relationship.id, relationship);
    // A damaged target leaves the part unnamed: the sheet then reads as blank.
    auto resolve = [&]() -> std::string {
      try {
        return package.resolve_target(relationship);
      } catch (const formats::PackageError&) {
        return {};
      }
    };
    if (relationship_type_is(relationship, "sharedStrings") && info.shared_strings_part.empty()) {
      info.shared_strings_part = resolve();
    } else if (relationship_type_is(relationship, "styles") && info.styles_part.empty()) {
      info.styles_part = resolve();
    }
  }

  for (auto& raw : handler.sheets) {
    SheetEntry entry;
    entry.name = std::move(raw.name);
    if (const auto found = by_id.find(raw.relationship_id); found != by_id.end()) {
      try {
        entry.part_name = package.resolve_target(found->second);
      } catch (const formats::PackageError&) {
        entry.part_name.clear();
      }
      entry.holds_cells = !relationship_type_is(found->second, "chartsheet");
      if (!entry.part_name.empty() && !package.has_part(entry.part_name)) entry.part_name.clear();
    }
    info.sheets.push_back(std::move(entry));
  }
  return info;
}

}  // namespace vellumor::xlsx
