#pragma once
// What a Word document's body gives its reader, whichever file format holds it (.docx, .doc):
// paragraphs with their style's name and tables as rows of cell texts, in document order.

#include <string>
#include <string_view>
#include <vector>

namespace vellumor::formats {

// One text per grid column in every row, so columns stay aligned from row to row.
struct WordTable {
  std::vector<std::vector<std::string>> rows;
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

}  // namespace vellumor::formats
