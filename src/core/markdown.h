#pragma once
// GitHub-flavoured Markdown written from what the readers find: inline text with emphasis and
// links, and the blocks around it. Text always reads as itself: whatever in it would read as
// markup is escaped, so a document's "*" or "<b>" never turns into formatting or HTML.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor::markdown {

// Text with every character escaped that could start or end inline markup anywhere in a line:
// \ ` * _ [ ] < > & | ~ and '!' before '['. Line starts are the blocks' business.
std::string escape(std::string_view text);

// A link or picture target as a destination: <...> when it holds spaces or parentheses.
std::string destination(std::string_view target);

struct Emphasis {
  bool bold = false;
  bool italic = false;
  bool operator==(const Emphasis&) const = default;
};

// One paragraph's inline Markdown, built from runs of text. Neighbouring runs of one emphasis
// share one pair of delimiters, and white space at a run's edge goes outside them, where
// Markdown needs it.
class Inline {
 public:
  void text(std::string_view text, Emphasis emphasis = {});
  // Markdown made elsewhere (a picture, a footnote reference, a link), put in as it is.
  void markup(std::string_view markdown);
  void link(std::string_view text, std::string_view target);
  void line_break();

  // The paragraph's Markdown; line breaks as '\n', which each block writes its own way.
  std::string take();

 private:
  void close_run();

  std::string done_;
  std::string run_;  // raw text of the run being gathered
  Emphasis run_emphasis_;
};

// Markdown blocks in document order, separated as Markdown needs: a blank line between blocks,
// none between the items of one list.
class Blocks {
 public:
  // level 1..6; inline_markdown as Inline gives it.
  void heading(int level, std::string_view inline_markdown);
  void paragraph(std::string_view inline_markdown);
  // level from 0; a level deeper than one below the previous item is taken as the next level.
  void list_item(int level, bool ordered, std::string_view inline_markdown);
  // rows of inline Markdown cells; the first row is the header. Rows are padded to the widest.
  void table(const std::vector<std::vector<std::string>>& rows);
  // Lines prefixed with "> ".
  void quote(std::string_view inline_markdown);
  // A block written as it is.
  void raw(std::string_view markdown);

  std::string take();

 private:
  void start_block(bool list_item);
  void end_list();

  std::string out_;
  bool in_list_ = false;
  struct ListLevel {
    bool ordered;
    int number;
    std::size_t indent;  // where the items' text starts
  };
  std::vector<ListLevel> list_;
};

// A line without the white space at either end (spaces, tabs; not its line end).
std::string_view trim_line(std::string_view text);

// Appends a line of plain text to a paragraph's: after a space, or without the hyphen that split
// a word at the line's end.
void join_line(std::string& paragraph, std::string_view line);

// Plain text as Markdown paragraphs (text read by OCR, say): a blank line ends a paragraph, and
// its lines are joined.
std::string text_paragraphs(std::string_view text);

// A table cell's Markdown: line breaks as <br>, nothing that ends the cell or the row.
std::string table_cell(std::string_view inline_markdown);

}  // namespace vellumor::markdown
