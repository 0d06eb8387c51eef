#include "formats/docx_document.h"

#include <algorithm>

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

void DocxDocument::read_body(DocxBodyHandler& handler) const {
  docx::BodyReader reader(styles_, handler);
  xml::parse_part(package_, main_part_, reader, xml::Inflate::in_turn);
}

std::size_t DocxDocument::body_size_hint(std::size_t max) const {
  const std::uint64_t declared = package_.open_part_stream(main_part_)->declared_size();
  return static_cast<std::size_t>(std::min<std::uint64_t>(declared, max));
}

DocxPart DocxDocument::related_part(const Relationship& relationship) const {
  const std::string part = package_.resolve_target(relationship);
  return {package_.read_part(part), package_.content_type(part)};
}

}  // namespace vellumor::formats
