#pragma once
// A Word 97-2003 document (.doc) read into what extraction needs, by our own code over the
// compound-file layer: the body's paragraphs (with their style's name) and tables, in the same
// form a .docx gives (word_body.h), and the pictures the document stores.
//
// Text comes from the piece table: each piece is 8-bit text in the document's code page or
// UTF-16. Fast-saved (complex) files are read through their piece table too. Field codes are
// left out and field results kept. A cell mark ends a cell and a row mark a row; the rows of
// one table go to the handler as one WordTable, a table nested in a cell becoming lines of
// that cell's text. Word 6.0/95 files are read the same way (their 8-bit text in the code page
// of the document's language); their pictures are not.
//
// Every count, offset and length read from the file is checked against the stream it points
// into before it is used, and nothing is read out of range: a break in what the text depends on
// (the file information block, the piece table) throws DocError; damaged paragraph or character
// properties, styles, lists, notes or pictures are passed over, the text read without them.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/word_body.h"

namespace vellumor::formats {

// A message for the user: "not a valid .doc file (...)", "file is password-protected",
// "Word 6.0/95 document not supported (...)".
class DocError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DocDocument final : public WordBodySource {
 public:
  // Opens the container and reads the file information block, the piece table and the style
  // sheet. Throws DocError.
  explicit DocDocument(const std::filesystem::path& path);
  // The same from a file's bytes, which are copied.
  static std::unique_ptr<DocDocument> from_bytes(std::string bytes);
  ~DocDocument() override;
  DocDocument(const DocDocument&) = delete;
  DocDocument& operator=(const DocDocument&) = delete;

  // Throws DocError for a body that turns out to be damaged. A handler that wants parts gets
  // runs with their bold and italic (the styles' and the text's own), hyperlinks, footnote,
  // endnote and comment references, list levels from the list tables, and merged cells.
  void read_body(WordBodyHandler& handler) const override;

  // The footnotes, endnotes and comments the body refers to (by their number, as read_body's
  // note runs do), and the headers' and footers' texts. Damaged note tables give fewer notes;
  // throws DocError when their text cannot be read. A Word 6.0/95 document gives none.
  WordAnnotations annotations() const;

  // Each stored picture in document order. A damaged picture is passed over; throws DocError
  // only when the picture store as a whole cannot be read.
  void read_pictures(const std::function<void(WordPicture picture)>& receive) const;
  // The same with the source the body's picture runs name each picture by.
  void read_pictures_by_source(const std::function<void(WordPicture picture, std::string_view source)>& receive) const;

  struct Parts;  // the container and what was read from it, kept out of this header

 private:
  explicit DocDocument(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vellumor::formats
