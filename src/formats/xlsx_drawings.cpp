#include "formats/xlsx_drawings.h"

#include "formats/ooxml_package.h"
#include "formats/xlsx_sheet_list.h"
#include "formats/xml_stream_parser.h"

namespace vellumor {

namespace {

// Counts graphic frames that hold a chart and collects pictures, in document order. Content in
// a markup-compatibility fallback repeats what its choice already showed, so it is skipped.
class DrawingHandler final : public formats::xml::StreamHandler {
 public:
  DrawingHandler(SheetDrawings& drawings, std::string drawing_part)
      : drawings_(drawings), drawing_part_(std::move(drawing_part)) {}

  void start_element(std::string_view name, const formats::xml::Attributes& attributes) override {
    if (name == "Fallback") ++fallback_depth_;
    if (fallback_depth_ > 0) return;
    if (name == "graphicFrame") {
      ++frame_depth_;
      frame_has_chart_ = false;
    } else if (name == "chart" && frame_depth_ > 0) {
      frame_has_chart_ = true;
    } else if (name == "pic") {
      ++picture_depth_;
      picture_id_.clear();
    } else if (name == "blip" && picture_depth_ > 0) {
      for (const auto& [key, value] : attributes) {
        if (key == "embed") picture_id_ = value;
      }
    }
  }

  void end_element(std::string_view name) override {
    if (name == "Fallback") {
      if (fallback_depth_ > 0) --fallback_depth_;
      return;
    }
    if (fallback_depth_ > 0) return;
    if (name == "graphicFrame" && frame_depth_ > 0) {
      --frame_depth_;
      if (frame_has_chart_) ++drawings_.chart_count;
      frame_has_chart_ = false;
    } else if (name == "pic" && picture_depth_ > 0) {
      --picture_depth_;
      drawings_.pictures.push_back({drawing_part_, picture_id_});
    }
  }

  void text(std::string_view) override {}

 private:
  SheetDrawings& drawings_;
  std::string drawing_part_;
  int fallback_depth_ = 0;
  int frame_depth_ = 0;
  bool frame_has_chart_ = false;
  int picture_depth_ = 0;
  std::string picture_id_;
};

}  // namespace

XlsxDrawings::XlsxDrawings(const std::filesystem::path& path)
    : package_(std::make_shared<formats::OoxmlPackage>(path, ".xlsx")),
      info_(std::make_shared<xlsx::WorkbookInfo>(xlsx::read_workbook_info(*package_))) {
  for (const auto& sheet : info_->sheets) sheet_names_.push_back(sheet.name);
}

XlsxDrawings::XlsxDrawings(std::shared_ptr<const formats::OoxmlPackage> package,
                           std::shared_ptr<const xlsx::WorkbookInfo> info)
    : package_(std::move(package)), info_(std::move(info)) {
  for (const auto& sheet : info_->sheets) sheet_names_.push_back(sheet.name);
}

XlsxDrawings::~XlsxDrawings() = default;

SheetDrawings XlsxDrawings::sheet_drawings(std::size_t sheet_index) const {
  SheetDrawings drawings;
  const auto& sheet = info_->sheets.at(sheet_index);
  if (sheet.part_name.empty()) return drawings;
  for (const auto& relationship : package_->relationships(sheet.part_name)) {
    if (relationship.external || !relationship_type_is(relationship, "drawing")) continue;
    const std::string drawing_part = package_->resolve_target(relationship);
    if (!package_->has_part(drawing_part)) continue;
    DrawingHandler handler(drawings, drawing_part);
    formats::xml::parse_part(*package_, drawing_part, handler);
  }
  return drawings;
}

std::optional<std::string> XlsxDrawings::picture_bytes(const DrawingPicture& picture) const {
  if (picture.relationship_id.empty()) return std::nullopt;
  for (const auto& relationship : package_->relationships(picture.drawing_part)) {
    if (relationship.id != picture.relationship_id) continue;
    if (relationship.external) return std::nullopt;
    const std::string part = package_->resolve_target(relationship);
    if (!package_->has_part(part)) return std::nullopt;
    return package_->read_part(part);
  }
  return std::nullopt;
}

}  // namespace vellumor
