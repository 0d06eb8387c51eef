/*
 * Reads a .pptx package slide by slide. The constructor turns the slide list into part names in
 * slide_parts_, and later calls index or walk that vector, reading a slide's parts afresh each
 * time. Plain text and outline share read_slide, so both come from one parse of the slide and its
 * notes; the outline is built last, while those parsed documents are still alive. Pictures are
 * found through the slides' relationships alone, without looking at the shapes.
 */
#include "formats/pptx_document.h"

#include <set>

#include "formats/pptx_outline.h"
#include "formats/xml_document.h"

namespace vellumor::formats {

namespace {

std::string paragraph_text(const pugi::xml_node& paragraph) {
  std::string text;
  for (const pugi::xml_node& piece : paragraph.children()) {
    const std::string_view name = xml::local_name(piece);
    if (name == "r" || name == "fld") {
      text += xml::child(piece, "t").text().get();
    } else if (name == "br") {
      text += '\n';
    }
  }
  return text;
}

std::string text_body_text(const pugi::xml_node& text_body) {
  std::string text;
  // A flag, not text.empty(), decides on the separator: an empty first paragraph followed by "a"
  // must give "\na".
  bool first = true;
  for (const pugi::xml_node& paragraph : text_body.children()) {
    if (!xml::is(paragraph, "p")) continue;
    if (!first) text += '\n';
    text += paragraph_text(paragraph);
    first = false;
  }
  return text;
}

pugi::xml_node shape_tree(const pugi::xml_document& part) {
  return xml::child(xml::child(part.document_element(), "cSld"), "spTree");
}

// The first body placeholder settles it: without a txBody the result is nullopt, while an empty
// body gives an empty string.
std::optional<std::string> notes_body_text(const pugi::xml_document& notes) {
  for (const pugi::xml_node& shape : shape_tree(notes).children()) {
    if (!xml::is(shape, "sp")) continue;
    const pugi::xml_node placeholder = xml::child(xml::child(xml::child(shape, "nvSpPr"), "nvPr"), "ph");
    if (!placeholder || xml::attribute(placeholder, "type") != "body") continue;
    const pugi::xml_node text_body = xml::child(shape, "txBody");
    return text_body ? std::optional<std::string>(text_body_text(text_body)) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

PptxDocument::PptxDocument(const std::filesystem::path& path, ZipLimits limits) : package_(path, ".pptx", limits) {
  const std::string main_part = package_.main_part_name();
  const auto presentation = package_.read_xml(main_part);
  if (!xml::is(presentation->document_element(), "presentation")) {
    throw PackageError(PackageError::Kind::not_a_package,
                       "not a valid .pptx file (its main part is not a presentation)");
  }
  const auto relationships = package_.relationships(main_part);
  const pugi::xml_node slide_list = xml::child(presentation->document_element(), "sldIdLst");
  for (const pugi::xml_node& entry : slide_list.children()) {
    if (!xml::is(entry, "sldId")) continue;
    // A sldId has a plain id too, a number of its own; the prefixed one (r:id) names the
    // relationship.
    const std::string_view id = xml::prefixed_attribute(entry, "id");
    const Relationship* found = nullptr;
    for (const auto& relationship : relationships) {
      // The loop runs on, so the last of several equal ids wins. found points into relationships,
      // which must stay unchanged until it is used.
      if (relationship.id == id) found = &relationship;
    }
    if (found == nullptr) {
      throw PackageError(PackageError::Kind::missing_part,
                         "the slide list refers to relationship '" + std::string(id) + "', which does not exist");
    }
    slide_parts_.push_back(package_.resolve_target(*found));
  }
}

SlideText PptxDocument::slide(std::size_t index) const { return read_slide(index, nullptr); }

SlideText PptxDocument::outlined_slide(std::size_t index, SlideOutline& outline) const {
  return read_slide(index, &outline);
}

SlideText PptxDocument::read_slide(std::size_t index, SlideOutline* outline) const {
  // at() throws std::out_of_range for an index past the last slide.
  const std::string& part = slide_parts_.at(index);
  SlideText slide;
  const auto document = package_.read_xml(part);
  for (const pugi::xml_node& shape : shape_tree(*document).children()) {
    if (shape.type() != pugi::node_element) continue;
    const std::string_view name = xml::local_name(shape);
    // The first two are the tree's own properties, not shapes. Elements not named here get an
    // entry even without text, so a picture still counts in shapes.
    if (name == "nvGrpSpPr" || name == "grpSpPr" || name == "extLst" || name == "AlternateContent") continue;
    SlideShape read;
    // Only <p:sp> carries a text body of its own; a group's texts belong to its members.
    const pugi::xml_node text_body = name == "sp" ? xml::child(shape, "txBody") : pugi::xml_node();
    if (text_body) {
      read.has_text_body = true;
      read.text = text_body_text(text_body);
    }
    slide.shapes.push_back(std::move(read));
  }
  const auto relationships = package_.relationships(part);
  // Declared outside the loop because the outline below still reads it.
  std::unique_ptr<pugi::xml_document> notes;
  for (const auto& relationship : relationships) {
    if (!relationship_type_is(relationship, "notesSlide") || relationship.external) continue;
    const std::string notes_part = package_.resolve_target(relationship);
    // Only the first internal notes relationship is tried; if its part is absent, the slide is
    // left without notes.
    if (!package_.has_part(notes_part)) break;
    slide.has_notes_page = true;
    notes = package_.read_xml(notes_part);
    slide.notes_text = notes_body_text(*notes);
    break;
  }
  if (outline != nullptr) *outline = read_slide_outline(*document, relationships, notes.get());
  return slide;
}

// The pictures the slides show, in slide order; a picture several slides share comes once.
void PptxDocument::read_pictures(const std::function<void(SlidePicture picture)>& receive) const {
  std::set<std::string> seen;
  for (const auto& slide_part : slide_parts_) {
    for (const auto& relationship : package_.relationships(slide_part)) {
      if (relationship.external || !relationship_type_is(relationship, "image")) continue;
      const std::string part = package_.resolve_target(relationship);
      // The name is recorded before the part is looked for, so a missing or unreadable one is not
      // tried again for a later slide.
      if (!seen.insert(part).second || !package_.has_part(part)) continue;
      std::string bytes;
      // One unreadable picture is passed over; a PackageError from reading relationships or
      // resolving a target still ends the walk.
      try {
        bytes = package_.read_part(part);
      } catch (const PackageError&) {
        continue;
      }
      receive(SlidePicture{std::move(bytes)});
    }
  }
}

}  // namespace vellumor::formats
