#pragma once
// A Word document (.docx) read into what extraction needs: the body's paragraphs with their
// style's display name, the body's tables as rows of cell texts, and the main part's
// relationships with access to the parts they point to.
//
// Paragraph text: runs in document order, including those inside hyperlinks, smart tags,
// simple fields, content controls and inserted revisions; deleted revisions, field codes and
// the contents of drawings and text boxes are left out. A tab is '\t', a line or carriage
// break '\n'.
//
// Table rows hold one text per grid column: a cell spanning several columns (gridSpan) and the
// continuation of a vertically merged cell (vMerge) repeat the merged cell's text in every
// column they cover, so columns stay aligned from row to row. Columns skipped before or after a
// row (gridBefore, gridAfter) are empty texts. A cell's text is its own paragraphs joined by
// '\n'; a table nested in a cell is not read.
//
// A handler that wants the blocks' parts (word_body.h) gets the runs' bold and italic (w:b, w:i),
// hyperlinks with their external targets, pictures by relationship id, note and comment
// references, each paragraph's list level through numbering.xml, and tables whose merged cells
// hold their content in their first cell only, a table nested in a cell flattened into it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/docx_numbering.h"
#include "formats/docx_styles.h"
#include "formats/ooxml_package.h"
#include "formats/word_body.h"

namespace vellumor::formats {

struct DocxPart {
  std::string bytes;
  std::string content_type;
};

class DocxDocument final : public WordBodySource {
 public:
  // Opens the package and reads the main part's relationships and the styles. Throws
  // PackageError with a message for the user ("not a valid .docx file (...)", "file is
  // password-protected", ...).
  explicit DocxDocument(const std::filesystem::path& path, ZipLimits limits = {});

  // Reads the body, handing each paragraph and table to handler as it ends. Throws
  // PackageError for a main part that is damaged, refused (a DOCTYPE) or no Word document;
  // what the handler throws passes through.
  void read_body(WordBodyHandler& handler) const override;

  // The footnotes, endnotes and comments and the headers and footers, from the parts the main
  // part's relationships name. Throws PackageError for such a part that cannot be read.
  WordAnnotations annotations() const;

  // The main document part's relationships in the order its relationships part lists them.
  const std::vector<Relationship>& relationships() const { return relationships_; }

  // The bytes and content type of the part a relationship points to. Throws PackageError for
  // an external target, a target outside the package or a missing part.
  DocxPart related_part(const Relationship& relationship) const;

 private:
  OoxmlPackage package_;
  std::string main_part_;
  DocxStyles styles_;
  docx::StyleNumbering style_numbering_;
  std::vector<Relationship> relationships_;
};

}  // namespace vellumor::formats
