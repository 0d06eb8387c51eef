/*
 * Builds a slide's outline from its plain text alone, so levels, emphasis and links keep their
 * defaults and no block is marked as a title.
 */
#include "formats/slide_text.h"

#include <string_view>

namespace vellumor::formats {

namespace {

std::vector<SlideParagraph> paragraphs_of(std::string_view text) {
  std::vector<SlideParagraph> paragraphs;
  // A trailing newline ends the last paragraph without starting another, while an empty line in
  // between is kept: "a\n\nb\n" gives "a", "" and "b".
  for (std::size_t end; !text.empty(); text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1)) {
    end = text.find('\n');
    SlideParagraph paragraph;
    paragraph.runs.push_back(SlideRun{std::string(text.substr(0, end)), false, false, {}});
    paragraphs.push_back(std::move(paragraph));
  }
  return paragraphs;
}

}  // namespace

SlideOutline outline_of(const SlideText& slide) {
  SlideOutline outline;
  for (const auto& shape : slide.shapes) {
    if (!shape.has_text_body) continue;
    SlideBlock block;
    block.paragraphs = paragraphs_of(shape.text);
    outline.blocks.push_back(std::move(block));
  }
  if (slide.has_notes_page && slide.notes_text) outline.notes = paragraphs_of(*slide.notes_text);
  return outline;
}

}  // namespace vellumor::formats
