/*
 * Builds the Markdown of one slide from its outline. The first title block with text goes into the
 * heading, the other blocks follow in their order, and the notes and the picture link close the
 * slide.
 */
#include "extractors/slide_markdown.h"

#include "core/markdown.h"

namespace vellumor {

namespace {

std::string inline_markdown(const formats::SlideParagraph& paragraph) {
  markdown::Inline text;
  for (const auto& run : paragraph.runs) {
    // A line break arrives as a run of its own whose whole text is "\n", so it is tested before
    // the link and the formatting.
    if (run.text == "\n") {
      text.line_break();
    } else if (!run.link.empty()) {
      text.link(run.text, run.link);
    } else {
      text.text(run.text, {run.bold, run.italic});
    }
  }
  return text.take();
}

std::string joined(const std::vector<formats::SlideParagraph>& paragraphs, char separator) {
  std::string text;
  for (const auto& paragraph : paragraphs) {
    const std::string line = inline_markdown(paragraph);
    // Blank paragraphs are dropped before the separator is added, so they leave neither double
    // spaces in a title nor empty lines in a cell.
    if (line.find_first_not_of(" \t\n") == std::string::npos) continue;
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

}  // namespace

std::string slide_markdown(std::size_t number, const formats::SlideOutline& outline, const std::string& picture) {
  markdown::Blocks blocks;
  std::string heading = "Slide " + std::to_string(number);
  const formats::SlideBlock* title = nullptr;
  for (const auto& block : outline.blocks) {
    if (!block.title) continue;
    // Title paragraphs are joined by a space: "Results" and "Outlook" on slide 3 give "Slide 3:
    // Results Outlook".
    const std::string text = joined(block.paragraphs, ' ');
    if (text.empty()) continue;
    title = &block;
    heading += ": " + text;
    break;
  }
  blocks.heading(2, heading);
  for (const auto& block : outline.blocks) {
    // Compared by address, so only the block used in the heading is left out; a second title block
    // with text is written as body.
    if (&block == title) continue;
    if (!block.table.empty()) {
      std::vector<std::vector<std::string>> rows;
      for (const auto& row : block.table) {
        auto& cells = rows.emplace_back();
        for (const auto& cell : row) cells.push_back(joined(cell, '\n'));
      }
      blocks.table(rows);
      continue;
    }
    for (const auto& paragraph : block.paragraphs) {
      const std::string text = inline_markdown(paragraph);
      if (text.find_first_not_of(" \t\n") == std::string::npos) continue;
      if (paragraph.bulleted) {
        blocks.list_item(paragraph.level, paragraph.numbered, text);
      } else {
        blocks.paragraph(text);
      }
    }
  }
  if (const std::string notes = joined(outline.notes, '\n'); !notes.empty()) blocks.quote(notes);
  if (!picture.empty()) blocks.raw("![Slide " + std::to_string(number) + "](" + markdown::destination(picture) + ")");
  return blocks.take();
}

}  // namespace vellumor
