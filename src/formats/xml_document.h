#pragma once
// XML parts of a package, parsed into a tree (pugixml) with the guards untrusted XML needs.
//
// A part that declares a DOCTYPE (and so possibly entities: "billion laughs", external
// entities) is refused outright; Office never writes one. Only the five predefined entities
// and character references are expanded. Elements are matched by local name, so the
// transitional and the strict namespaces of Office Open XML read alike.

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace vellumor::formats::xml {

// Parses bytes (UTF-8 or UTF-16, with or without a byte-order mark). Throws PackageError
// (unsafe_xml, malformed_xml) naming part_name. White space inside elements that hold nothing
// else (<w:t> </w:t>) is kept.
std::unique_ptr<pugi::xml_document> parse(std::string_view bytes, const std::string& part_name);

// The same without a copy of a large part: the document is built inside bytes, which it changes
// and which must outlive it.
std::unique_ptr<pugi::xml_document> parse_in_place(std::string& bytes, const std::string& part_name);

// The name without its namespace prefix: "w:p" -> "p".
std::string_view local_name(const pugi::xml_node& node);
std::string_view local_name(const pugi::xml_attribute& attribute);

bool is(const pugi::xml_node& node, std::string_view wanted_local_name);

// The first child element with this local name, or an empty node.
pugi::xml_node child(const pugi::xml_node& node, std::string_view wanted_local_name);

// The value of the attribute with this local name ("w:val" -> "val"), or "" when absent.
std::string_view attribute(const pugi::xml_node& node, std::string_view wanted_local_name);

// Like attribute, but only a prefixed name counts: on <p:sldId id="256" r:id="rId2"/> the
// relationship id is prefixed_attribute(node, "id").
std::string_view prefixed_attribute(const pugi::xml_node& node, std::string_view wanted_local_name);

}  // namespace vellumor::formats::xml
