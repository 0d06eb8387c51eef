/*
 * Opens a Word package and gives out its body, its annotations and the parts its relationships
 * name. The constructor reads the relationships and styles once into members; read_body and
 * annotations then work from those without changing them, and neither needs the other to have run.
 * The body is streamed through a BodyReader into the handler, while styles, numbering, notes,
 * headers and footers are read as trees.
 */
#include "formats/docx_document.h"

#include "formats/docx_body.h"
#include "formats/docx_notes.h"
#include "formats/xml_stream_parser.h"

namespace vellumor::formats {

namespace {

const Relationship* first_of_type(const std::vector<Relationship>& relationships, std::string_view type) {
  for (const Relationship& relationship : relationships) {
    if (relationship_type_is(relationship, type) && !relationship.external) return &relationship;
  }
  return nullptr;
}

}  // namespace

// package_ has to be declared before main_part_: members are initialised in declaration order, and
// the part name comes from the open package. A document without a styles relationship or part
// keeps default-constructed styles and still opens.
DocxDocument::DocxDocument(const std::filesystem::path& path, ZipLimits limits)
    : package_(path, ".docx", limits), main_part_(package_.main_part_name()) {
  relationships_ = package_.relationships(main_part_);
  if (const Relationship* relationship = first_of_type(relationships_, "styles")) {
    const std::string styles_part = package_.resolve_target(*relationship);
    if (package_.has_part(styles_part)) {
      const auto styles = package_.read_xml(styles_part);
      styles_ = DocxStyles(styles->document_element());
      style_numbering_ = docx::StyleNumbering(styles->document_element());
    }
  }
}

void DocxDocument::read_body(WordBodyHandler& handler) const {
  if (!handler.wants_parts()) {
    docx::BodyReader reader(styles_, handler);
    xml::parse_part(package_, main_part_, reader, xml::Inflate::in_turn);
    return;
  }
  // Lists are a refinement of the text: numbering that cannot be read leaves the paragraphs to
  // their style names rather than failing a body that reads well.
  docx::Numbering numbering({}, style_numbering_);
  // The assignment below runs only once the part is read and a whole Numbering is built, so a
  // PackageError on the way leaves the empty one above in place. Other exceptions are not caught.
  try {
    if (const Relationship* relationship = first_of_type(relationships_, "numbering")) {
      const std::string part = package_.resolve_target(*relationship);
      if (package_.has_part(part)) {
        numbering = docx::Numbering(package_.read_xml(part)->document_element(), style_numbering_);
      }
    }
  } catch (const PackageError&) {
  }
  // The context holds references, so numbering must live until parse_part returns.
  const docx::BodyContext context{numbering, relationships_};
  docx::BodyReader reader(styles_, handler, &context);
  xml::parse_part(package_, main_part_, reader, xml::Inflate::in_turn);
}

WordAnnotations DocxDocument::annotations() const {
  WordAnnotations found;
  const auto notes_of = [&](std::string_view type, std::vector<WordNote>& notes) {
    const Relationship* relationship = first_of_type(relationships_, type);
    if (relationship == nullptr) return;
    const std::string part = package_.resolve_target(*relationship);
    if (package_.has_part(part)) notes = docx::read_notes(package_.read_xml(part)->document_element());
  };
  notes_of("footnotes", found.footnotes);
  notes_of("endnotes", found.endnotes);
  notes_of("comments", found.comments);
  // Headers and footers come in the order of the relationships, which need not be the order of the
  // sections. One without text still adds an empty entry.
  for (const Relationship& relationship : relationships_) {
    const bool header_or_footer =
        relationship_type_is(relationship, "header") || relationship_type_is(relationship, "footer");
    if (relationship.external || !header_or_footer) continue;
    const std::string part = package_.resolve_target(relationship);
    if (!package_.has_part(part)) continue;
    std::string text;
    for (const std::string& paragraph : docx::paragraph_texts(package_.read_xml(part)->document_element())) {
      if (!text.empty()) text += '\n';
      text += paragraph;
    }
    found.headers_and_footers.push_back(std::move(text));
  }
  return found;
}

DocxPart DocxDocument::related_part(const Relationship& relationship) const {
  const std::string part = package_.resolve_target(relationship);
  return {package_.read_part(part), package_.content_type(part)};
}

}  // namespace vellumor::formats
