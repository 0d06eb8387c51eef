#pragma once
// PowerPoint presentations written by the tests: slides given as shape-tree XML, optional
// notes pages. Header-only: shared by several test files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/zip_fixture.h"

namespace vellumor::testing {

inline constexpr const char* PRESENTATION_NAMESPACES =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

struct SlideTextFixture {
  std::string shapes;                 // the inside of <p:spTree>
  std::optional<std::string> notes;   // the inside of the notes page's <p:spTree>; no notes page when absent
};

struct PptxFixture {
  std::vector<SlideTextFixture> slides;
  std::vector<std::pair<std::string, std::string>> parts;  // further parts: name, bytes
  // Pictures the slides refer to: slide index, name of a part under ppt/media/.
  std::vector<std::pair<std::size_t, std::string>> pictures;
  // Further relationships of a slide (hyperlinks): slide index, relationship.
  std::vector<std::pair<std::size_t, RelationshipFixture>> further_relationships;

  // Slide i is stored as slide{n - i}.xml under relationship rId{100 + n - i}, so that only the
  // slide list gives the presentation order.
  void write(const std::filesystem::path& path) const {
    ZipFixture zip;
    const std::size_t n = slides.size();
    std::vector<RelationshipFixture> presentation_relationships;
    std::vector<std::pair<std::string, std::string>> overrides = {
        {"/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"}};
    std::string slide_list;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string number = std::to_string(n - i);
      const std::string id = "rId" + std::to_string(100 + n - i);
      slide_list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + id + "\"/>";
      presentation_relationships.push_back({id, "slide", "slides/slide" + number + ".xml"});
      zip.add("ppt/slides/slide" + number + ".xml", part("sld", slides[i].shapes));
      std::vector<RelationshipFixture> slide_relationships;
      for (std::size_t k = 0; k < pictures.size(); ++k) {
        if (pictures[k].first != i) continue;
        slide_relationships.push_back({"rIdPicture" + std::to_string(k), "image", "../media/" + pictures[k].second});
      }
      for (const auto& [slide, relationship] : further_relationships) {
        if (slide == i) slide_relationships.push_back(relationship);
      }
      if (slides[i].notes) {
        slide_relationships.push_back({"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"});
        slide_relationships.push_back({"rId2", "notesSlide", "../notesSlides/notesSlide" + number + ".xml"});
        zip.add("ppt/notesSlides/notesSlide" + number + ".xml", part("notes", *slides[i].notes));
      }
      if (!slide_relationships.empty()) {
        zip.add("ppt/slides/_rels/slide" + number + ".xml.rels", relationships_xml(slide_relationships));
      }
    }
    zip.add("[Content_Types].xml", content_types_xml({{"xml", "application/xml"}}, overrides))
        .add("_rels/.rels", relationships_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}}))
        .add("ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation " + std::string(PRESENTATION_NAMESPACES) +
                                         "><p:sldIdLst>" + slide_list + "</p:sldIdLst></p:presentation>")
        .add("ppt/_rels/presentation.xml.rels", relationships_xml(presentation_relationships));
    for (const auto& [name, bytes] : parts) zip.add(name, bytes);
    zip.write(path);
  }

  static std::string part(const std::string& root, const std::string& shapes) {
    return "<?xml version=\"1.0\"?><p:" + root + " " + PRESENTATION_NAMESPACES +
           "><p:cSld><p:spTree><p:nvGrpSpPr/><p:grpSpPr/>" + shapes + "</p:spTree></p:cSld></p:" + root + ">";
  }
};

// A shape with a text body of these paragraphs (each given as its inner DrawingML, or as plain
// text through pptx_runs); placeholder_type makes it a placeholder ("title", "body").
inline std::string pptx_shape(const std::vector<std::string>& paragraphs, const std::string& placeholder_type = "") {
  std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Shape\"/><p:cNvSpPr/><p:nvPr>";
  if (!placeholder_type.empty()) xml += "<p:ph type=\"" + placeholder_type + "\"/>";
  xml += "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>";
  for (const auto& paragraph : paragraphs) xml += "<a:p>" + paragraph + "</a:p>";
  return xml + "</p:txBody></p:sp>";
}

inline std::string pptx_run(const std::string& text) { return "<a:r><a:rPr lang=\"en-US\"/><a:t>" + text + "</a:t></a:r>"; }

inline std::vector<std::string> pptx_runs(const std::vector<std::string>& texts) {
  std::vector<std::string> paragraphs;
  for (const auto& text : texts) paragraphs.push_back(text.empty() ? "<a:endParaRPr/>" : pptx_run(text));
  return paragraphs;
}

inline std::string pptx_picture() {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
         "<p:blipFill><a:blip r:embed=\"rId9\"/></p:blipFill><p:spPr/></p:pic>";
}

inline std::string pptx_group(const std::string& members) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + members + "</p:grpSp>";
}

inline std::string pptx_table(const std::string& cell_text) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/"
         "2006/table\"><a:tbl><a:tr h=\"1\"><a:tc><a:txBody><a:bodyPr/><a:p>" + pptx_run(cell_text) +
         "</a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

inline std::string pptx_connector() {
  return "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"7\" name=\"Line\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>"
         "<p:spPr/></p:cxnSp>";
}

}  // namespace vellumor::testing
