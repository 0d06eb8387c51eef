#include "formats/docx_document.h"

#include "formats/docx_body.h"
#include "formats/docx_styles.h"
#include "formats/xml_document.h"

namespace vellumor::formats {

DocxDocument::DocxDocument(const std::filesystem::path& path, ZipLimits limits)
    : package_(path, ".docx", limits) {
  const std::string main_part = package_.main_part_name();
  relationships_ = package_.relationships(main_part);

  DocxStyles styles;
  for (const Relationship& relationship : relationships_) {
    if (!relationship_type_is(relationship, "styles") || relationship.external) continue;
    const std::string styles_part = package_.resolve_target(relationship);
    if (package_.has_part(styles_part)) styles = DocxStyles(package_.read_xml(styles_part)->document_element());
    break;
  }

  // The body is the one large part: parsed where it was inflated, not copied first.
  std::string body_bytes = package_.read_part(main_part);
  const auto document = xml::parse_in_place(body_bytes, main_part);
  const pugi::xml_node root = document->document_element();
  if (!xml::is(root, "document")) {
    throw PackageError(PackageError::Kind::not_a_package,
                       "not a valid .docx file (its main part is not a Word document)");
  }
  const std::vector<pugi::xml_node> blocks = docx::blocks(xml::child(root, "body"));
  paragraphs_.reserve(blocks.size());
  for (const pugi::xml_node& block : blocks) {
    if (xml::is(block, "p")) {
      const std::string_view style_id = xml::attribute(xml::child(xml::child(block, "pPr"), "pStyle"), "val");
      paragraphs_.push_back({docx::paragraph_text(block), styles.paragraph_style(style_id)});
    } else {
      tables_.push_back({docx::table_rows(block)});
    }
  }
}

DocxPart DocxDocument::related_part(const Relationship& relationship) const {
  const std::string part = package_.resolve_target(relationship);
  return {package_.read_part(part), package_.content_type(part)};
}

}  // namespace vellumor::formats
