#pragma once
// A .pptx slide's structure (see SlideOutline): placeholders' titles, paragraphs with their
// outline level and bullets, runs with emphasis and hyperlinks, tables, the members of groups.
//
// Bullets come from the slide's own paragraph properties; a body or content placeholder has
// them unless a paragraph says none, as the masters of Office's own themes give them. Themes
// that take them away in the master are not followed.

#include <pugixml.hpp>

#include <vector>

#include "formats/ooxml_package.h"
#include "formats/slide_text.h"

namespace vellumor::formats {

// slide and notes (which may be null) are the parsed parts; relationships are the slide's.
SlideOutline read_slide_outline(const pugi::xml_document& slide, const std::vector<Relationship>& relationships,
                                const pugi::xml_document* notes);

}  // namespace vellumor::formats
