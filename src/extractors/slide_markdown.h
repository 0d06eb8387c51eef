#pragma once
// A slide as Markdown: "## Slide N: title", bulleted paragraphs as list items by level, tables
// as pipe tables, the speaker notes as a quote, and the slide's picture when one was made.

#include <cstddef>
#include <string>

#include "formats/slide_text.h"

namespace vellumor {

// picture: the slide's image relative to the Markdown file, or "".
std::string slide_markdown(std::size_t number, const formats::SlideOutline& outline, const std::string& picture);

}  // namespace vellumor
