/*
 * Builds a slide's outline by walking its shape tree recursively. Text shapes and tables append
 * blocks to one vector in document order, so a group's members stand in line with the shapes
 * around it. Shapes, table cells and notes share the same paragraph code and differ in whether
 * bullets are the default. Hyperlink ids are looked up in the relationship list the reader was
 * built with, so slide and notes each get their own reader.
 */
#include "formats/pptx_outline.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "formats/xml_document.h"

namespace vellumor::formats {

namespace {

bool on(std::string_view value) { return value == "1" || value == "true"; }

// Keeps only a reference to the relationships, so the list must outlive the reader. The reading
// methods are const and hand their results back through blocks or return values.
class OutlineReader {
 public:
  explicit OutlineReader(const std::vector<Relationship>& relationships) : relationships_(relationships) {}

  void shapes(const pugi::xml_node& tree, std::vector<SlideBlock>& blocks, int depth) const {
    // Groups nest; a hostile file nesting them without end is cut off.
    if (depth > 64) return;
    for (const pugi::xml_node& shape : tree.children()) {
      if (shape.type() != pugi::node_element) continue;
      const std::string_view name = xml::local_name(shape);
      if (name == "sp") {
        shape_text(shape, blocks);
      } else if (name == "grpSp") {
        shapes(shape, blocks, depth + 1);
      } else if (name == "graphicFrame") {
        table(shape, blocks);
      } else if (name == "AlternateContent") {
        // Choice and Fallback hold the same content in two forms; reading only Choice keeps it
        // from appearing twice.
        shapes(xml::child(shape, "Choice"), blocks, depth + 1);
      }
    }
  }

  std::vector<SlideParagraph> paragraphs(const pugi::xml_node& text_body, bool bulleted_by_default) const {
    std::vector<SlideParagraph> read;
    for (const pugi::xml_node& paragraph : text_body.children()) {
      if (xml::is(paragraph, "p")) read.push_back(this->paragraph(paragraph, bulleted_by_default));
    }
    return read;
  }

 private:
  void shape_text(const pugi::xml_node& shape, std::vector<SlideBlock>& blocks) const {
    const pugi::xml_node text_body = xml::child(shape, "txBody");
    if (!text_body) return;
    const pugi::xml_node placeholder = xml::child(xml::child(xml::child(shape, "nvSpPr"), "nvPr"), "ph");
    // An empty type can also mean no placeholder at all, so the tests below check placeholder too;
    // otherwise a plain text box would count as a body with bullets.
    const std::string_view type = xml::attribute(placeholder, "type");
    SlideBlock block;
    block.title = placeholder && (type == "title" || type == "ctrTitle");
    // A placeholder without a type is the layout's content placeholder, a body with bullets.
    const bool body = placeholder && (type == "body" || type == "obj" || type.empty());
    block.paragraphs = paragraphs(text_body, body);
    blocks.push_back(std::move(block));
  }

  void table(const pugi::xml_node& frame, std::vector<SlideBlock>& blocks) const {
    const pugi::xml_node grid = xml::child(xml::child(xml::child(frame, "graphic"), "graphicData"), "tbl");
    // Charts and diagrams are graphic frames too, but have no tbl and so give no block.
    if (!grid) return;
    SlideBlock block;
    for (const pugi::xml_node& row : grid.children()) {
      if (!xml::is(row, "tr")) continue;
      auto& cells = block.table.emplace_back();
      for (const pugi::xml_node& cell : row.children()) {
        if (!xml::is(cell, "tc")) continue;
        // A cell that a merged cell covers keeps its place, empty.
        const bool covered = on(xml::attribute(cell, "hMerge")) || on(xml::attribute(cell, "vMerge"));
        // Keeping the place keeps columns aligned: a cell spanning two columns, followed by one
        // with hMerge="1", gives two entries, the second empty.
        cells.push_back(covered ? std::vector<SlideParagraph>() : paragraphs(xml::child(cell, "txBody"), false));
      }
    }
    if (!block.table.empty()) blocks.push_back(std::move(block));
  }

  SlideParagraph paragraph(const pugi::xml_node& paragraph, bool bulleted_by_default) const {
    SlideParagraph read;
    const pugi::xml_node properties = xml::child(paragraph, "pPr");
    // The copy gives atoi the terminating null a string_view need not have. "2" stays 2, "12"
    // becomes 8, "-1" becomes 0, and so does text without a number.
    read.level = std::clamp(std::atoi(std::string(xml::attribute(properties, "lvl")).c_str()), 0, 8);
    read.numbered = static_cast<bool>(xml::child(properties, "buAutoNum"));
    // buNone only cancels the default: a title paragraph with buChar is bulleted, a body paragraph
    // with just buNone is not.
    read.bulleted = read.numbered || xml::child(properties, "buChar") || xml::child(properties, "buBlip") ||
                    (bulleted_by_default && !xml::child(properties, "buNone"));
    for (const pugi::xml_node& piece : paragraph.children()) {
      const std::string_view name = xml::local_name(piece);
      if (name == "r" || name == "fld") {
        const pugi::xml_node run_properties = xml::child(piece, "rPr");
        SlideRun run;
        run.text = xml::child(piece, "t").text().get();
        run.bold = on(xml::attribute(run_properties, "b"));
        run.italic = on(xml::attribute(run_properties, "i"));
        run.link = link_target(xml::child(run_properties, "hlinkClick"));
        read.runs.push_back(std::move(run));
      } else if (name == "br") {
        read.runs.push_back(SlideRun{"\n", false, false, {}});
      }
    }
    return read;
  }

  // Only links out of the presentation: a jump to another slide has no target a reader can follow.
  std::string link_target(const pugi::xml_node& click) const {
    if (!click) return {};
    const std::string_view id = xml::prefixed_attribute(click, "id");
    for (const auto& relationship : relationships_) {
      if (relationship.id == id && relationship.external) return relationship.target;
    }
    return {};
  }

  const std::vector<Relationship>& relationships_;
};

pugi::xml_node shape_tree(const pugi::xml_document& part) {
  return xml::child(xml::child(part.document_element(), "cSld"), "spTree");
}

}  // namespace

SlideOutline read_slide_outline(const pugi::xml_document& slide, const std::vector<Relationship>& relationships,
                                const pugi::xml_document* notes) {
  const OutlineReader reader(relationships);
  SlideOutline outline;
  reader.shapes(shape_tree(slide), outline.blocks, 0);
  if (notes != nullptr) {
    // The notes' links are left as text: their targets are in the notes' relationships.
    const std::vector<Relationship> none;
    // Relationship ids are local to a part: rId2 in the notes and rId2 in the slide may be
    // different targets, so the slide's list could give wrong links. none is declared first
    // because the reader refers to it.
    const OutlineReader notes_reader(none);
    for (const pugi::xml_node& shape : shape_tree(*notes).children()) {
      if (!xml::is(shape, "sp")) continue;
      const pugi::xml_node placeholder = xml::child(xml::child(xml::child(shape, "nvSpPr"), "nvPr"), "ph");
      if (!placeholder || xml::attribute(placeholder, "type") != "body") continue;
      // Notes start without bullets although their placeholder is a body; a missing txBody leaves
      // them empty.
      outline.notes = notes_reader.paragraphs(xml::child(shape, "txBody"), false);
      break;
    }
  }
  return outline;
}

}  // namespace vellumor::formats
