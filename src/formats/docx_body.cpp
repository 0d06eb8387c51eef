/*
 * Turns the element and text events of a Word document's main part into paragraphs and tables for
 * a handler, without building a tree. The top of frames_ says what the reader is inside and so
 * what a new element means; skipped_depth_ counts levels within an ignored subtree. Text goes to
 * the string sink_ points at and, when a context was given, also as formatted runs to parts_sink_.
 * Body paragraphs are handed over when they end, while cells are gathered into rows and handed
 * over with their table. Properties act on what follows them, so events must come in document
 * order.
 */
#include "formats/docx_body.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "formats/docx_document.h"
#include "formats/docx_styles.h"
#include "formats/ooxml_error.h"
#include "formats/ooxml_package.h"
#include "formats/word_fields.h"

namespace vellumor::formats::docx {

namespace {

// Wider than any real table (Word stops at 63 columns); keeps a hostile span from making a
// row of millions of copies.
constexpr std::size_t MAX_COLUMNS = 1000;
// A field's code is a few words; a hostile one's is not kept past this.
constexpr std::size_t MAX_FIELD_CODE = 64 * 1024;

// Wrappers are seen through: callers enter them with a frame that accepts the same children, so a
// paragraph or row inside counts as if the wrapper were not there.
bool is_wrapper(std::string_view name) { return name == "sdt" || name == "sdtContent" || name == "customXml"; }

// Subtrees of a paragraph that hold no text of the paragraph itself.
bool holds_no_paragraph_text(std::string_view name) {
  // Of alternative contents only the fallback is read, since taking "Choice" as well would give
  // the same text twice. Some names here, such as "drawing" and "instrText", are still read for
  // the parts, because start_part sees them first.
  static constexpr std::string_view SKIPPED[] = {
      "pPr",   "rPr",    "del",    "moveFrom",      "delText", "instrText", "delInstrText", "drawing",
      "pict",  "object", "txbxContent", "Choice", "fldData", "sdtPr", "sdtEndPr", "footnotePr", "endnotePr"};
  return std::find(std::begin(SKIPPED), std::end(SKIPPED), name) != std::end(SKIPPED);
}

// The first attribute of that local name, as a tree lookup would find it.
std::string_view value(const xml::Attributes& attributes, std::string_view name) {
  // The view points into the attributes of the current event, so whatever must last longer is
  // copied into a string. A missing attribute and an empty one look the same to callers.
  for (const auto& [attribute, attribute_value] : attributes) {
    if (attribute == name) return attribute_value;
  }
  return {};
}

// w:b, w:i and the like: on unless their value says otherwise.
bool switched_on(const xml::Attributes& attributes) {
  // A bare element has no value, which reads as empty here and so means on.
  const std::string_view setting = value(attributes, "val");
  return setting != "0" && setting != "false" && setting != "off";
}

std::size_t count_value(std::string_view value, std::size_t fallback) {
  std::size_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // The whole value must be a number: "3x", "-1", an empty value or one too large to parse gives
  // the fallback, while "5000" parses and is cut to 1000.
  if (error != std::errc() || end != value.data() + value.size()) return fallback;
  return std::min(parsed, MAX_COLUMNS);
}

}  // namespace

// A null context means plain text only: parts_sink_ then stays null, and links, notes, pictures,
// numbering and emphasis are not gathered.
BodyReader::BodyReader(const DocxStyles& styles, WordBodyHandler& handler, const BodyContext* context)
    : styles_(styles), handler_(handler), context_(context) {}

// Whatever the element, this must either push one frame or count one skipped level, because
// end_element undoes exactly one of them for each end tag. A branch that did neither would shift
// all the frames after it.
void BodyReader::start_element(std::string_view name, const xml::Attributes& attributes) {
  if (skipped_depth_ > 0) {
    ++skipped_depth_;
    return;
  }
  if (frames_.empty()) {
    if (name != "document") {
      throw PackageError(PackageError::Kind::not_a_package,
                         "not a valid .docx file (its main part is not a Word document)");
    }
    enter(Frame::document);
    return;
  }
  switch (frames_.back()) {
    case Frame::document:
      if (name == "body" && !body_seen_) {
        body_seen_ = true;
        enter(Frame::body);
      } else {
        pass_over();
      }
      return;
    case Frame::body:
      if (name == "p") {
        start_paragraph(false);
      } else if (name == "tbl") {
        // row_above_ must start empty, or a merged cell in the first row would take its text from
        // the table before.
        table_rows_.clear();
        table_parts_.clear();
        row_above_.clear();
        enter(Frame::table);
      } else if (is_wrapper(name)) {
        enter(Frame::body);
      } else {
        pass_over();
      }
      return;
    case Frame::paragraph:
      start_in_paragraph(name, attributes, true);
      return;
    case Frame::run:
      // Without a context this falls through to start_in_paragraph, which passes over the run's
      // properties.
      if (name == "rPr" && context_ != nullptr) {
        enter(Frame::run_properties);
        return;
      }
      start_in_paragraph(name, attributes, false);
      return;
    case Frame::run_content:
    case Frame::hyperlink:
    case Frame::simple_field:
      start_in_paragraph(name, attributes, false);
      return;
    case Frame::paragraph_properties:
      if (name == "pStyle" && !style_seen_) {
        style_seen_ = true;
        style_id_ = value(attributes, "val");
      } else if (name == "numPr" && context_ != nullptr && !numbering_seen_) {
        numbering_seen_ = true;
        enter(Frame::numbering_properties);
        return;
      }
      pass_over();
      return;
    case Frame::run_properties:
      // The run's character style comes first in its properties; its own bold and italic after.
      if (name == "rStyle") {
        const DocxStyles::Emphasis style = styles_.character_emphasis(value(attributes, "val"));
        // A style that says nothing about bold or italic leaves what the paragraph's style gave,
        // set by start_run_emphasis when the run began.
        bold_ = style.bold.value_or(bold_);
        italic_ = style.italic.value_or(italic_);
      } else if (name == "b") {
        bold_ = switched_on(attributes);
      } else if (name == "i") {
        italic_ = switched_on(attributes);
      }
      pass_over();
      return;
    case Frame::numbering_properties:
      if (name == "numId") {
        numbering_.num_id = value(attributes, "val");
      } else if (name == "ilvl") {
        // An unreadable level counts as 0, and one too deep becomes the last level there is, so
        // the result stays within the numbering's levels.
        numbering_.level = static_cast<int>(std::min<std::size_t>(count_value(value(attributes, "val"), 0),
                                                                  Numbering::LEVELS - 1));
      }
      pass_over();
      return;
    case Frame::picture:
      // Text boxes inside a drawing are left out, with any pictures they hold. All other elements
      // are entered as picture frames, so the image reference is found however deep it lies.
      if (name == "txbxContent") {
        pass_over();
        return;
      }
      if (name == "blip") {
        add_run(WordRun::Kind::picture, value(attributes, "embed"));
      } else if (name == "imagedata") {
        const std::string_view id = value(attributes, "id");
        add_run(WordRun::Kind::picture, id.empty() ? value(attributes, "relid") : id);
      }
      enter(Frame::picture);
      return;
    case Frame::nested_table:
    case Frame::nested_row:
    case Frame::nested_cell:
      start_in_nested_table(name);
      return;
    case Frame::text:
    case Frame::field_code:
      pass_over();
      return;
    case Frame::table:
    case Frame::table_wrapper:
      if (name == "tr") {
        row_cells_.clear();
        // These belong to one row and must be cleared here, or a row without properties of its own
        // would be padded like the one before it.
        grid_before_ = grid_after_ = 0;
        row_properties_seen_ = grid_before_seen_ = grid_after_seen_ = false;
        enter(Frame::row);
      } else if (is_wrapper(name)) {
        enter(Frame::table_wrapper);
      } else {
        pass_over();
      }
      return;
    case Frame::row:
    case Frame::row_wrapper:
      if (name == "tc") {
        row_cells_.emplace_back();
        cell_has_paragraph_ = cell_properties_seen_ = span_seen_ = merge_seen_ = false;
        enter(Frame::cell);
      } else if (name == "trPr" && frames_.back() == Frame::row && !row_properties_seen_) {
        row_properties_seen_ = true;
        enter(Frame::row_properties);
      } else if (is_wrapper(name)) {
        enter(Frame::row_wrapper);
      } else {
        pass_over();
      }
      return;
    case Frame::row_properties:
      if (name == "gridBefore" && !grid_before_seen_) {
        grid_before_seen_ = true;
        grid_before_ = count_value(value(attributes, "val"), 0);
      } else if (name == "gridAfter" && !grid_after_seen_) {
        grid_after_seen_ = true;
        grid_after_ = count_value(value(attributes, "val"), 0);
      }
      pass_over();
      return;
    case Frame::cell:
    case Frame::cell_wrapper:
      // A table nested in a cell is no table of its own, nor the cell's text; its text joins the
      // cell's parts only.
      if (name == "p") {
        start_paragraph(true);
      } else if (name == "tbl" && context_ != nullptr) {
        enter(Frame::nested_table);
      } else if (name == "tcPr" && frames_.back() == Frame::cell && !cell_properties_seen_) {
        // Only properties directly under the cell count, not those inside a wrapper, and only the
        // first ones; the row's properties are treated alike.
        cell_properties_seen_ = true;
        enter(Frame::cell_properties);
      } else if (is_wrapper(name)) {
        enter(Frame::cell_wrapper);
      } else {
        pass_over();
      }
      return;
    case Frame::cell_properties:
      if (name == "gridSpan" && !span_seen_) {
        span_seen_ = true;
        // A span is at least 1, even when the file says 0, so that the cell still takes up a
        // column and its text isn't lost.
        row_cells_.back().span = std::max<std::size_t>(1, count_value(value(attributes, "val"), 1));
      } else if (name == "vMerge" && !merge_seen_) {
        merge_seen_ = true;
        // Only "restart" begins a new merged cell; a vMerge with no value continues the one above.
        row_cells_.back().continues_above = value(attributes, "val") != "restart";
      }
      pass_over();
      return;
  }
}

// Resets what belongs to one paragraph and chooses where its text goes. The sinks may point into
// the last cell of row_cells_, which holds because no cell or cell paragraph is added while a
// paragraph is open.
void BodyReader::start_paragraph(bool in_cell) {
  paragraph_place_ = in_cell ? Place::cell : Place::body;
  paragraph_properties_seen_ = style_seen_ = numbering_seen_ = false;
  style_id_.clear();
  numbering_ = {};
  bold_ = italic_ = false;
  paragraph_emphasis_.reset();
  if (in_cell) {
    Cell& cell = row_cells_.back();
    // The break is put before the second and later paragraphs, so a cell with "a" and "b" reads
    // "a\nb" with no break at its end.
    if (cell_has_paragraph_) cell.text += '\n';
    cell_has_paragraph_ = true;
    sink_ = &cell.text;
    if (context_ != nullptr) parts_sink_ = &cell.paragraphs.emplace_back();
  } else {
    paragraph_text_.clear();
    sink_ = &paragraph_text_;
    if (context_ != nullptr) {
      paragraph_parts_.runs.clear();
      parts_sink_ = &paragraph_parts_;
    }
  }
  enter(Frame::paragraph);
}

// A nested table's rows each become a paragraph of the cell holding it, the row's cells set apart
// by " | " and a cell's paragraphs by a space; a table nested deeper flattens into the same cell.
void BodyReader::start_in_nested_table(std::string_view name) {
  const Frame frame = frames_.back();
  if (is_wrapper(name)) {
    enter(frame);
  } else if (frame == Frame::nested_table && name == "tr") {
    // The row's paragraph is added to the cell of the outer table, which is still the last in
    // row_cells_ because nested cells never get an entry there.
    row_cells_.back().paragraphs.emplace_back();
    nested_cell_started_ = false;
    enter(Frame::nested_row);
  } else if (frame == Frame::nested_row && name == "tc") {
    if (nested_cell_started_) row_cells_.back().paragraphs.back().runs.emplace_back().text = " | ";
    nested_cell_started_ = true;
    nested_cell_has_paragraph_ = false;
    enter(Frame::nested_cell);
  } else if (frame == Frame::nested_cell && name == "tbl") {
    enter(Frame::nested_table);
  } else if (frame == Frame::nested_cell && name == "p") {
    WordParagraphParts& row = row_cells_.back().paragraphs.back();
    if (nested_cell_has_paragraph_) row.runs.emplace_back().text = " ";
    nested_cell_has_paragraph_ = true;
    paragraph_place_ = Place::nested_table;
    paragraph_properties_seen_ = style_seen_ = numbering_seen_ = false;
    bold_ = italic_ = false;
    paragraph_emphasis_.reset();
    nested_text_.clear();
    // add_text always writes to sink_, so the plain text of a nested table is sent to a string
    // nobody reads, which keeps it out of the cell's own text.
    sink_ = &nested_text_;
    parts_sink_ = &row;
    enter(Frame::paragraph);
  } else {
    pass_over();
  }
}

// Handles an element anywhere inside a paragraph. direct_child is true only right under the
// paragraph itself, the one place where pPr holds its properties. Leaf elements such as tabs and
// breaks add their text at once and are then passed over.
void BodyReader::start_in_paragraph(std::string_view name, const xml::Attributes& attributes, bool direct_child) {
  if (name == "t") {
    enter(Frame::text);
    return;
  }
  if (name == "tab" || name == "ptab") {
    add_text("\t");
  } else if (name == "br") {
    // Page and column breaks end a page, not a line of the text.
    const std::string_view type = value(attributes, "type");
    if (type.empty() || type == "textWrapping") add_text("\n");
  } else if (name == "cr") {
    add_text("\n");
  } else if (name == "noBreakHyphen") {
    add_text("-");
  } else if (name == "pPr" && direct_child && !paragraph_properties_seen_) {
    paragraph_properties_seen_ = true;
    enter(Frame::paragraph_properties);
    // start_part must be asked before the list of skipped names, which holds drawings and field
    // codes that it wants to read.
    return;
  } else if (context_ != nullptr && start_part(name, attributes)) {
    return;
  } else if (!holds_no_paragraph_text(name)) {
    if (name == "r") {
      start_run_emphasis();
      enter(Frame::run);
    } else {
      // Unknown elements are entered rather than skipped, so text inside an insertion, for
      // example, is kept.
      enter(Frame::run_content);
    }
    return;
  }
  pass_over();
}

// Handles the elements that matter only to the parts. True means a frame was pushed for the
// element; false leaves it untouched for the caller to enter or pass over.
bool BodyReader::start_part(std::string_view name, const xml::Attributes& attributes) {
  if (name == "drawing" || name == "pict" || name == "object") {
    enter(Frame::picture);
  } else if (name == "hyperlink") {
    // Only the outermost hyperlink sets the target, and end_element clears it once the depth is
    // back to 0, so a link inside a link keeps the outer target.
    if (link_depth_++ == 0) link_target_ = link_target(value(attributes, "id"));
    enter(Frame::hyperlink);
  } else if (name == "fldChar") {
    field_character(value(attributes, "fldCharType"));
    enter(Frame::run_content);
  } else if (name == "instrText") {
    if (fields_.empty() || !fields_.back().reading_code) return false;
    enter(Frame::field_code);
  } else if (name == "fldSimple") {
    // Simple fields have a stack of their own because their element's end closes them, while those
    // in fields_ are closed by a later "end" character.
    simple_fields_.push_back(field_result(std::string(value(attributes, "instr"))));
    enter(Frame::simple_field);
  } else if (name == "footnoteReference" || name == "endnoteReference" || name == "commentReference") {
    const WordNoteKind kind = name == "footnoteReference" ? WordNoteKind::footnote
                              : name == "endnoteReference" ? WordNoteKind::endnote
                                                           : WordNoteKind::comment;
    add_run(WordRun::Kind::note, value(attributes, "id"), kind);
    enter(Frame::run_content);
  } else {
    return false;
  }
  return true;
}

// Makes a field whose code is complete and whose result follows. If the code is a hyperlink, its
// target takes effect now and the one before is kept in the field: with A in force and a field
// linking to B, link_target_ becomes B and outer_link A, until end_field puts A back.
BodyReader::OpenField BodyReader::field_result(std::string code) {
  OpenField field;
  field.code = std::move(code);
  field.reading_code = false;
  if (auto target = hyperlink_target(field.code)) {
    field.link = true;
    field.outer_link = std::exchange(link_target_, std::move(*target));
  }
  return field;
}

void BodyReader::end_field(const OpenField& field) {
  if (field.link) link_target_ = field.outer_link;
}

void BodyReader::field_character(std::string_view type) {
  if (type == "begin") {
    fields_.emplace_back();
  } else if (type == "separate") {
    // The code is complete at this point. A second "separate" is ignored since reading_code is
    // false by then, and one with no open field does nothing.
    if (!fields_.empty() && fields_.back().reading_code) fields_.back() = field_result(std::move(fields_.back().code));
  } else if (type == "end" && !fields_.empty()) {
    end_field(fields_.back());
    fields_.pop_back();
  }
}

// Needs a context; start_part, its caller, runs only when there is one. An unknown id gives an
// empty target, so the text stays without a link.
std::string BodyReader::link_target(std::string_view relationship_id) const {
  if (relationship_id.empty()) return {};
  for (const Relationship& relationship : context_->relationships) {
    // An internal target is a part of the package, no place a reader of the Markdown can go.
    if (relationship.id == relationship_id) return relationship.external ? relationship.target : std::string();
  }
  return {};
}

void BodyReader::start_run_emphasis() {
  bold_ = italic_ = false;
  if (context_ == nullptr) return;  // only the parts keep emphasis
  // Looked up once per paragraph, at its first run, when the paragraph's properties before it have
  // already given style_id_. end_element calls this again after a run, so that the run's own
  // emphasis doesn't reach what comes next.
  if (!paragraph_emphasis_) paragraph_emphasis_ = styles_.paragraph_emphasis(style_id_);
  bold_ = paragraph_emphasis_->bold.value_or(false);
  italic_ = paragraph_emphasis_->italic.value_or(false);
}

void BodyReader::add_text(std::string_view text) {
  sink_->append(text);
  if (parts_sink_ != nullptr) add_run(WordRun::Kind::text, text);
}

void BodyReader::add_run(WordRun::Kind kind, std::string_view text, WordNoteKind note) {
  if (parts_sink_ == nullptr || text.empty()) return;
  std::vector<WordRun>& runs = parts_sink_->runs;
  // Neighbouring text of the same look and link is joined: "Hel" and "lo", both bold, become one
  // run "Hello". Pictures and notes are never joined, as their text is an id.
  if (kind == WordRun::Kind::text && !runs.empty()) {
    WordRun& last = runs.back();
    if (last.kind == kind && last.bold == bold_ && last.italic == italic_ && last.link == link_target_) {
      last.text.append(text);
      return;
    }
  }
  WordRun& run = runs.emplace_back();
  run.kind = kind;
  run.text = text;
  run.note = note;
  if (kind == WordRun::Kind::text) {
    run.bold = bold_;
    run.italic = italic_;
    run.link = link_target_;
  }
}

void BodyReader::text(std::string_view data) {
  // Text outside text and field code elements, such as the white space between tags, is ignored.
  // fields_ can't be empty in a field_code frame, since start_part enters one only for an open
  // field.
  if (skipped_depth_ > 0 || frames_.empty()) return;
  if (frames_.back() == Frame::text) {
    add_text(data);
  } else if (frames_.back() == Frame::field_code && fields_.back().code.size() < MAX_FIELD_CODE) {
    fields_.back().code.append(data);
  }
}

void BodyReader::end_element(std::string_view) {
  if (skipped_depth_ > 0) {
    --skipped_depth_;
    return;
  }
  // The frame, not the element's name, decides what ends here. Wrappers have frames of their own
  // kind, so leaving one inside a table or row doesn't finish that table or row.
  const Frame frame = frames_.back();
  frames_.pop_back();
  switch (frame) {
    case Frame::paragraph:
      end_paragraph();
      break;
    case Frame::run:
      start_run_emphasis();
      break;
    case Frame::hyperlink:
      if (--link_depth_ == 0) link_target_.clear();
      break;
    case Frame::simple_field:
      end_field(simple_fields_.back());
      simple_fields_.pop_back();
      break;
    case Frame::row:
      end_row();
      break;
    case Frame::table:
      if (context_ != nullptr) {
        handler_.table_parts(WordTable{std::move(table_rows_)}, WordTableParts{std::move(table_parts_)});
      } else {
        handler_.table(WordTable{std::move(table_rows_)});
      }
      // The rows were moved from, which leaves them in no certain state, so they are cleared
      // before the next table.
      table_rows_.clear();
      table_parts_.clear();
      break;
    default:
      break;
  }
}

void BodyReader::end_paragraph() {
  // Paragraphs of a nested table share one paragraph per row, so none of them may set its style or
  // list. A non-null parts_sink_ also means that context_ is set.
  if (parts_sink_ != nullptr && paragraph_place_ != Place::nested_table) {
    parts_sink_->style_name = styles_.paragraph_style(style_id_);
    parts_sink_->list = context_->numbering.list_item(numbering_, style_id_);
  }
  if (paragraph_place_ == Place::body) {
    if (context_ != nullptr) {
      handler_.paragraph_parts(paragraph_text_, paragraph_parts_);
    } else {
      handler_.paragraph(paragraph_text_, styles_.paragraph_style(style_id_));
    }
  }
  // Both may point into a cell, whose storage moves when row_cells_ grows, so they must not be
  // kept past the paragraph.
  sink_ = nullptr;
  parts_sink_ = nullptr;
}

// Spreads the row's cells over the grid columns, once as parts and once as text. With one column
// skipped before, "A" spanning 2, then "B", the text row is "", "A", "A", "B". Columns past
// MAX_COLUMNS are dropped.
void BodyReader::end_row() {
  if (context_ != nullptr) {
    // A merged cell's content stays in its first cell; the cells it covers are left empty.
    std::vector<WordCell> cells(grid_before_);
    for (Cell& cell : row_cells_) {
      for (std::size_t i = 0; i < cell.span && cells.size() < MAX_COLUMNS; ++i) {
        WordCell& column = cells.emplace_back();
        column.covered = cell.continues_above || i > 0;
        if (!column.covered) column.paragraphs = std::move(cell.paragraphs);
      }
    }
    for (std::size_t i = 0; i < grid_after_ && cells.size() < MAX_COLUMNS; ++i) cells.emplace_back();
    table_parts_.push_back(std::move(cells));
  }
  std::vector<std::string> cells(grid_before_);
  for (Cell& cell : row_cells_) {
    const std::size_t column = cells.size();
    // A continued cell takes the text at its starting column in the row above. With "A", "A", "B"
    // above, a continued cell of span 2 followed by "C" gives "A", "A", "C". It is empty if the
    // row above is too short.
    const std::string text = cell.continues_above ? (column < row_above_.size() ? row_above_[column] : std::string())
                                                  : std::move(cell.text);
    for (std::size_t i = 0; i < cell.span && cells.size() < MAX_COLUMNS; ++i) cells.push_back(text);
  }
  for (std::size_t i = 0; i < grid_after_ && cells.size() < MAX_COLUMNS; ++i) cells.emplace_back();
  // The filled-in row is kept, not the stored cells, so a merge over many rows carries its text
  // down from row to row. The copy must come before the move below.
  row_above_ = cells;
  table_rows_.push_back(std::move(cells));
}

}  // namespace vellumor::formats::docx
