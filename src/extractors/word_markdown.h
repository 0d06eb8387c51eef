#pragma once
// A Word document's body as Markdown, laid out from the same reading as its text file:
// headings from the heading and title styles, list paragraphs from the list styles, tables as
// pipe tables (the first row the header), everything else as paragraphs.

#include <string>
#include <string_view>

#include "core/markdown.h"
#include "formats/word_body.h"

namespace vellumor {

class WordMarkdown final : public formats::WordBodyHandler {
 public:
  void paragraph(std::string_view text, std::string_view style_name) override;
  void table(formats::WordTable table) override;

  // A picture written for the document, relative to the Markdown file.
  void picture(const std::string& link);
  std::string take() { return blocks_.take(); }

 private:
  markdown::Blocks blocks_;
};

// The heading level a paragraph style gives (1 to 6), or 0: "Title" and "Heading 1" give 1,
// "Heading 2" 2, and so on, the levels past 6 giving 6.
int heading_level(std::string_view style_name);

}  // namespace vellumor
