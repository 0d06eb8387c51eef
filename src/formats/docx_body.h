#pragma once
// The body of word/document.xml read as a stream of XML events, never as a tree: the part is
// the one large thing in a Word document, and a tree of it costs several times its size in
// memory that is touched once and thrown away. The text rules are in docx_document.h.
//
// Nesting costs no stack here: an element that contributes nothing is passed over with a depth
// count, and the frames kept for the rest grow on the heap.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/docx_numbering.h"
#include "formats/docx_styles.h"
#include "formats/word_body.h"
#include "formats/xml_stream_parser.h"

namespace vellumor::formats {

struct Relationship;

namespace docx {

// What the blocks' parts need from beyond the body.
struct BodyContext {
  const Numbering& numbering;
  const std::vector<Relationship>& relationships;  // the main part's, for hyperlink targets
};

class BodyReader final : public xml::StreamHandler {
 public:
  // Hands each body paragraph and table to handler as soon as it ends; with a context, as its
  // parts (WordBodyHandler::paragraph_parts, table_parts), which the context must outlive.
  BodyReader(const DocxStyles& styles, WordBodyHandler& handler, const BodyContext* context = nullptr);

  void start_element(std::string_view name, const xml::Attributes& attributes) override;
  void end_element(std::string_view name) override;
  void text(std::string_view data) override;

 private:
  enum class Frame {
    document,
    body,  // and a content control or custom XML wrapper inside it
    paragraph,  // a block-level <w:p>, in the body or in a cell
    run_content,  // anything inside a paragraph that may hold its text
    run,  // <w:r>
    hyperlink,
    simple_field,  // <w:fldSimple>, whose content is its result
    paragraph_properties,
    text,  // <w:t>
    // Read only for the blocks' parts:
    run_properties,
    numbering_properties,
    picture,  // anything inside a drawing, a VML picture or an embedded object
    field_code,  // <w:instrText> of a field whose code is being read
    nested_table,  // a table in a cell, and a wrapper inside it
    nested_row,
    nested_cell,
    table,
    table_wrapper,
    row,
    row_wrapper,
    row_properties,
    cell,
    cell_wrapper,
    cell_properties,
  };
  struct Cell {
    std::string text;
    std::vector<WordParagraphParts> paragraphs;
    std::size_t span = 1;
    bool continues_above = false;
  };

  void enter(Frame frame) { frames_.push_back(frame); }
  void pass_over() { skipped_depth_ = 1; }
  void start_in_paragraph(std::string_view name, const xml::Attributes& attributes, bool direct_child);
  // Part of start_in_paragraph for the elements only the parts need; false when name is not one.
  bool start_part(std::string_view name, const xml::Attributes& attributes);
  void start_in_nested_table(std::string_view name);
  void start_paragraph(bool in_cell);
  void end_paragraph();
  // A run's bold and italic before its own properties: its paragraph style's.
  void start_run_emphasis();
  void add_text(std::string_view text);
  void add_run(WordRun::Kind kind, std::string_view text, WordNoteKind note = WordNoteKind::footnote);
  void end_row();
  std::string link_target(std::string_view relationship_id) const;
  struct OpenField;
  // A field whose code is known: a hyperlink's target holds for its result, until end_field.
  OpenField field_result(std::string code);
  void end_field(const OpenField& field);
  void field_character(std::string_view type);  // <w:fldChar>'s begin, separate or end

  enum class Place { body, cell, nested_table };

  const DocxStyles& styles_;
  WordBodyHandler& handler_;
  std::vector<Frame> frames_;
  std::size_t skipped_depth_ = 0;  // > 0 inside an element whose content is passed over
  bool body_seen_ = false;

  // The paragraph being read, and where its text goes.
  std::string* sink_ = nullptr;
  std::string paragraph_text_;  // of a body paragraph
  Place paragraph_place_ = Place::body;
  bool paragraph_properties_seen_ = false;
  bool style_seen_ = false;
  std::string style_id_;

  // The table being read.
  std::vector<std::vector<std::string>> table_rows_;
  std::vector<std::string> row_above_;  // the previous row's text per grid column, for vMerge
  std::vector<Cell> row_cells_;
  std::size_t grid_before_ = 0;
  std::size_t grid_after_ = 0;
  bool row_properties_seen_ = false;
  bool grid_before_seen_ = false;
  bool grid_after_seen_ = false;
  bool cell_has_paragraph_ = false;
  bool cell_properties_seen_ = false;
  bool span_seen_ = false;
  bool merge_seen_ = false;

  // The blocks' parts, gathered only with a context.
  const BodyContext* context_ = nullptr;
  WordParagraphParts* parts_sink_ = nullptr;  // where the paragraph's runs go
  WordParagraphParts paragraph_parts_;        // of a body paragraph
  NumberingReference numbering_;
  bool numbering_seen_ = false;
  bool bold_ = false;
  bool italic_ = false;
  std::optional<DocxStyles::Emphasis> paragraph_emphasis_;  // once its first run asks
  std::size_t link_depth_ = 0;  // hyperlinks inside hyperlinks take the outermost one's target

  // Fields open around the text, outermost first: a field's code is read between its begin and
  // its separator (<w:fldChar>); a HYPERLINK field's target holds for its result, until its end.
  struct OpenField {
    std::string code;
    bool reading_code = true;
    bool link = false;
    std::string outer_link;  // the link its result interrupts
  };
  std::vector<OpenField> fields_;
  std::vector<OpenField> simple_fields_;
  std::string link_target_;
  std::vector<std::vector<WordCell>> table_parts_;
  std::string nested_text_;  // the text of a nested table's paragraph, which no cell text holds
  bool nested_cell_started_ = false;
  bool nested_cell_has_paragraph_ = false;
};

}  // namespace docx
}  // namespace vellumor::formats
