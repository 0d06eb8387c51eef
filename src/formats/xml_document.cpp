/*
 * Builds pugixml trees from package parts and looks up elements and attributes in them by local
 * name. Both parse functions hand their result to checked, so no tree reaches a caller before it
 * has passed the same tests. The lookups return views into the tree, which hold only as long as
 * the document lives and is not changed.
 */
#include "formats/xml_document.h"

#include "formats/ooxml_error.h"

namespace vellumor::formats::xml {

namespace {

std::string_view strip_prefix(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// parse_doctype keeps a DOCTYPE as a node so that it can be refused below; without it pugixml
// would skip it silently. Entities other than the predefined ones are never expanded.
constexpr unsigned kOptions = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

// Takes the document over and gives it back only if it passes; when a test throws, the tree is
// freed with it.
std::unique_ptr<pugi::xml_document> checked(std::unique_ptr<pugi::xml_document> document,
                                            const pugi::xml_parse_result& parsed, const std::string& part_name) {
  if (!parsed) {
    throw PackageError(PackageError::Kind::malformed_xml,
                       "part '" + part_name + "' is not well-formed XML (" + parsed.description() + " at byte " +
                           std::to_string(parsed.offset) + ")");
  }
  // A DOCTYPE stands beside the root element, so looking at the document's direct children is
  // enough.
  for (const pugi::xml_node& node : document->children()) {
    if (node.type() == pugi::node_doctype) {
      throw PackageError(PackageError::Kind::unsafe_xml,
                         "part '" + part_name + "' contains a DOCTYPE or entity declarations, which are refused");
    }
  }
  if (!document->document_element()) {
    throw PackageError(PackageError::Kind::malformed_xml, "part '" + part_name + "' holds no XML element");
  }
  return document;
}

}  // namespace

std::unique_ptr<pugi::xml_document> parse(std::string_view bytes, const std::string& part_name) {
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer works on its own copy, so bytes may go away once this returns.
  const pugi::xml_parse_result parsed = document->load_buffer(bytes.data(), bytes.size(), kOptions);
  return checked(std::move(document), parsed, part_name);
}

std::unique_ptr<pugi::xml_document> parse_in_place(std::string& bytes, const std::string& part_name) {
  auto document = std::make_unique<pugi::xml_document>();
  // Names and values in the tree may point straight into bytes, so the string must be neither
  // changed nor destroyed while the document is in use.
  const pugi::xml_parse_result parsed = document->load_buffer_inplace(bytes.data(), bytes.size(), kOptions);
  return checked(std::move(document), parsed, part_name);
}

std::string_view local_name(const pugi::xml_node& node) { return strip_prefix(node.name()); }
std::string_view local_name(const pugi::xml_attribute& attribute) { return strip_prefix(attribute.name()); }

// Text, comments and the empty node are no elements and so never match.
bool is(const pugi::xml_node& node, std::string_view wanted_local_name) {
  return node.type() == pugi::node_element && local_name(node) == wanted_local_name;
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view wanted_local_name) {
  for (pugi::xml_node candidate = node.first_child(); candidate; candidate = candidate.next_sibling()) {
    if (is(candidate, wanted_local_name)) return candidate;
  }
  // The empty node tests false and can itself be searched, so child(child(node, "a"), "b") needs
  // no check in between.
  return {};
}

std::string_view attribute(const pugi::xml_node& node, std::string_view wanted_local_name) {
  for (pugi::xml_attribute candidate = node.first_attribute(); candidate; candidate = candidate.next_attribute()) {
    // Without this, a declaration such as xmlns:r would match a search for "r".
    if (std::string_view(candidate.name()).starts_with("xmlns")) continue;
    // The first match in document order wins, prefixed or not: with id="256" before r:id="rId2",
    // "id" gives "256". An attribute that is present but empty looks the same as a missing one.
    if (local_name(candidate) == wanted_local_name) return candidate.value();
  }
  return {};
}

std::string_view prefixed_attribute(const pugi::xml_node& node, std::string_view wanted_local_name) {
  for (pugi::xml_attribute candidate = node.first_attribute(); candidate; candidate = candidate.next_attribute()) {
    const std::string_view name = candidate.name();
    // The colon test passes over a bare id; it also rules out plain xmlns, so only the "xmlns:"
    // form needs excluding.
    if (name.find(':') != std::string_view::npos && !name.starts_with("xmlns:") && local_name(candidate) == wanted_local_name) {
      return candidate.value();
    }
  }
  return {};
}

}  // namespace vellumor::formats::xml
