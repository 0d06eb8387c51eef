#include "formats/docx_document.h"

#include "formats/docx_body.h"
#include "formats/xml_stream_parser.h"

namespace vellumor::formats {

DocxDocument::DocxDocument(const std::filesystem::path& path, ZipLimits limits)
    : package_(path, ".docx", limits), main_part_(package_.main_part_name()) {
  relationships_ = package_.relationships(main_part_);
  for (const Relationship& relationship : relationships_) {
    if (!relationship_type_is(relationship, "styles") || relationship.external) continue;
    const std::string styles_part = package_.resolve_target(relationship);
    if (package_.has_part(styles_part)) styles_ = DocxStyles(package_.read_xml(styles_part)->document_element());
    break;
  }
}

void DocxDocument::read_body(WordBodyHandler& handler) const {
  docx::BodyReader reader(styles_, handler);
  xml::parse_part(package_, main_part_, reader, xml::Inflate::in_turn);
}

DocxPart DocxDocument::related_part(const Relationship& relationship) const {
  const std::string part = package_.resolve_target(relationship);
  return {package_.read_part(part), package_.content_type(part)};
}

}  // namespace vellumor::formats
