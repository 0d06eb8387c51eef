#pragma once
// A Word document's body as Markdown, laid out from the same reading as its text file.
//
// From a body whose parts are known (.docx, .doc): headings from the heading and title styles,
// list items nested by the document's numbering (the list styles' names where it says nothing),
// bold and italic runs, hyperlinks, pictures where they stand, note and comment references with
// their texts as footnotes at the end, tables as pipe tables with a merged cell's content in its
// first cell, and the headers and footers once in a section of their own. From a body of text
// and style names alone: headings, list paragraphs by their styles, tables, and the pictures at
// the end.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/markdown.h"
#include "formats/word_body.h"

namespace vellumor {

class WordMarkdown final : public formats::WordBodyHandler {
 public:
  void paragraph(std::string_view text, std::string_view style_name) override;
  void table(formats::WordTable table) override;
  bool wants_parts() const override { return true; }
  void paragraph_parts(std::string_view text, const formats::WordParagraphParts& parts) override;
  void table_parts(formats::WordTable table, formats::WordTableParts parts) override;

  // The notes and comments the body refers to, and the headers and footers; before the body.
  void annotate(formats::WordAnnotations annotations) { annotations_ = std::move(annotations); }

  // A picture written for the document, its link relative to the Markdown file. source is the
  // id the body refers to it by ("" when the format gives none): the picture goes where the body
  // shows it, or at the end when the body never does.
  void picture(const std::string& link, std::string_view source = {});

  std::string take();

 private:
  // How bold a paragraph's text is: as its runs say, all of it (a heading in a cell), or none of
  // it (a heading, strong already).
  enum class Weight { as_runs, strong, plain };
  std::string inline_markdown(const std::vector<formats::WordRun>& runs, Weight weight);
  // "[^N]" for a note the document holds, numbered in the order of first reference; else "".
  std::string note_reference(formats::WordNoteKind kind, const std::string& id);
  void add_note_definitions();
  void add_headers_and_footers();
  // The body's Markdown with each picture's stand-in replaced by its link.
  std::string with_pictures(std::string markdown) const;

  markdown::Blocks blocks_;
  formats::WordAnnotations annotations_;
  std::vector<std::pair<formats::WordNoteKind, std::string>> notes_used_;
  // The pictures the body shows, by source id, in order: a stand-in's number is an index here.
  std::vector<std::string> placed_pictures_;
  std::vector<std::pair<std::string, std::string>> pictures_;  // source id, link
};

// The heading level a paragraph style gives (1 to 6), or 0: "Title" and "Heading 1" give 1,
// "Heading 2" 2, and so on, the levels past 6 giving 6.
int heading_level(std::string_view style_name);

}  // namespace vellumor
