#pragma once
// What a Word document's body gives its reader, whichever file format holds it (.docx, .doc):
// paragraphs with their style's name and tables as rows of cell texts, in document order; and,
// from a reader that knows them, each block's parts: runs with their emphasis, links, pictures
// and note references, a paragraph's list level, a table's merged cells.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumor::formats {

// One text per grid column in every row, so columns stay aligned from row to row.
struct WordTable {
  std::vector<std::vector<std::string>> rows;
};

enum class WordNoteKind { footnote, endnote, comment };

// A piece of a paragraph. Neighbouring text of one emphasis and one link is one run.
struct WordRun {
  enum class Kind { text, picture, note };
  Kind kind = Kind::text;
  // text: the characters, a tab as '\t' and a line break as '\n'; picture: the id the document
  // stores it under (a .docx relationship id; for a .doc, where its bytes lie); note: the note's
  // or comment's id.
  std::string text;
  bool bold = false;
  bool italic = false;
  std::string link;  // the target of the hyperlink the run is in; "" outside one or for an anchor
  WordNoteKind note = WordNoteKind::footnote;
};

// Where a paragraph stands in a list, as the document's numbering says.
struct WordListItem {
  enum class Kind {
    unknown,  // the numbering says nothing: the style's name is all there is to go by
    none,     // numbering taken off, or a level that shows no marker
    bullet,
    number,
  };
  Kind kind = Kind::unknown;
  int level = 0;  // 0 to 8
};

struct WordParagraphParts {
  std::vector<WordRun> runs;
  std::string style_name;
  WordListItem list;
};

struct WordCell {
  // A table nested in the cell comes as one paragraph per row, its cells' texts set apart by " | ".
  std::vector<WordParagraphParts> paragraphs;
  bool covered = false;  // part of a merged cell whose content is in the cell before or above
};

// The same grid as WordTable's: one cell per column in every row.
struct WordTableParts {
  std::vector<std::vector<WordCell>> rows;
};

// Receives the body's blocks in document order. The body is never held whole: a document of
// many megabytes of text costs the handler what it keeps, no more.
class WordBodyHandler {
 public:
  virtual ~WordBodyHandler() = default;
  // style_name is the display name ("Heading 1"), the default style's when unset. Both views
  // last only for the call.
  virtual void paragraph(std::string_view text, std::string_view style_name) = 0;
  virtual void table(WordTable table) = 0;

  // A handler that wants the blocks' parts says so. A reader that knows them (.docx, .doc) then
  // hands each block to the calls below instead of the two above, with the same text beside the
  // parts; a reader that does not keeps to the two above. Gathering parts costs every run of the
  // body a little: a handler that does not ask pays nothing for it.
  virtual bool wants_parts() const { return false; }
  virtual void paragraph_parts(std::string_view text, const WordParagraphParts& parts) {
    paragraph(text, parts.style_name);
  }
  virtual void table_parts(WordTable table, WordTableParts) { this->table(std::move(table)); }
};

// A Word document whose body can be read, whatever its file format.
class WordBodySource {
 public:
  virtual ~WordBodySource() = default;
  // Hands each paragraph and table to handler as it ends. What the handler throws passes
  // through; a body that cannot be read throws the reader's own error.
  virtual void read_body(WordBodyHandler& handler) const = 0;
};

// A picture stored in a document, with its MIME type ("image/png"; "" when unknown).
struct WordPicture {
  std::string bytes;
  std::string content_type;
};

// A footnote, endnote or comment; text is its paragraphs joined by '\n'.
struct WordNote {
  std::string id;
  std::string author;  // a comment's; "" otherwise or when unsaid
  std::string text;
};

// What a document holds beside its body: its notes and comments, which the body refers to by
// id, and the text of its headers and footers (each one's paragraphs joined by '\n').
struct WordAnnotations {
  std::vector<WordNote> footnotes;
  std::vector<WordNote> endnotes;
  std::vector<WordNote> comments;
  std::vector<std::string> headers_and_footers;
};

}  // namespace vellumor::formats
