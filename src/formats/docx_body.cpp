#include "formats/docx_body.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "formats/docx_document.h"
#include "formats/docx_styles.h"
#include "formats/ooxml_error.h"

namespace vellumor::formats::docx {

namespace {

// Wider than any real table (Word stops at 63 columns); keeps a hostile span from making a
// row of millions of copies.
constexpr std::size_t MAX_COLUMNS = 1000;

bool is_wrapper(std::string_view name) { return name == "sdt" || name == "sdtContent" || name == "customXml"; }

// Subtrees of a paragraph that hold no text of the paragraph itself.
bool holds_no_paragraph_text(std::string_view name) {
  static constexpr std::string_view SKIPPED[] = {
      "pPr",   "rPr",    "del",    "moveFrom",      "delText", "instrText", "delInstrText", "drawing",
      "pict",  "object", "txbxContent", "Choice", "fldData", "sdtPr", "sdtEndPr", "footnotePr", "endnotePr"};
  return std::find(std::begin(SKIPPED), std::end(SKIPPED), name) != std::end(SKIPPED);
}

// The first attribute of that local name, as a tree lookup would find it.
std::string_view value(const xml::Attributes& attributes, std::string_view name) {
  for (const auto& [attribute, attribute_value] : attributes) {
    if (attribute == name) return attribute_value;
  }
  return {};
}

std::size_t count_value(std::string_view value, std::size_t fallback) {
  std::size_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size()) return fallback;
  return std::min(parsed, MAX_COLUMNS);
}

}  // namespace

BodyReader::BodyReader(const DocxStyles& styles, WordBodyHandler& handler) : styles_(styles), handler_(handler) {}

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
        table_rows_.clear();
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
    case Frame::run_content:
      start_in_paragraph(name, attributes, false);
      return;
    case Frame::paragraph_properties:
      if (name == "pStyle" && !style_seen_) {
        style_seen_ = true;
        style_id_ = value(attributes, "val");
      }
      pass_over();
      return;
    case Frame::text:
      pass_over();
      return;
    case Frame::table:
    case Frame::table_wrapper:
      if (name == "tr") {
        row_cells_.clear();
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
      // A table nested in a cell is passed over: it is no table of its own, nor the cell's text.
      if (name == "p") {
        start_paragraph(true);
      } else if (name == "tcPr" && frames_.back() == Frame::cell && !cell_properties_seen_) {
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
        row_cells_.back().span = std::max<std::size_t>(1, count_value(value(attributes, "val"), 1));
      } else if (name == "vMerge" && !merge_seen_) {
        merge_seen_ = true;
        row_cells_.back().continues_above = value(attributes, "val") != "restart";
      }
      pass_over();
      return;
  }
}

void BodyReader::start_paragraph(bool in_cell) {
  paragraph_in_cell_ = in_cell;
  paragraph_properties_seen_ = style_seen_ = false;
  style_id_.clear();
  if (in_cell) {
    Cell& cell = row_cells_.back();
    if (cell_has_paragraph_) cell.text += '\n';
    cell_has_paragraph_ = true;
    sink_ = &cell.text;
  } else {
    paragraph_text_.clear();
    sink_ = &paragraph_text_;
  }
  enter(Frame::paragraph);
}

void BodyReader::start_in_paragraph(std::string_view name, const xml::Attributes& attributes, bool direct_child) {
  if (name == "t") {
    enter(Frame::text);
    return;
  }
  if (name == "tab" || name == "ptab") {
    *sink_ += '\t';
  } else if (name == "br") {
    // Page and column breaks end a page, not a line of the text.
    const std::string_view type = value(attributes, "type");
    if (type.empty() || type == "textWrapping") *sink_ += '\n';
  } else if (name == "cr") {
    *sink_ += '\n';
  } else if (name == "noBreakHyphen") {
    *sink_ += '-';
  } else if (name == "pPr" && direct_child && !paragraph_properties_seen_) {
    paragraph_properties_seen_ = true;
    enter(Frame::paragraph_properties);
    return;
  } else if (!holds_no_paragraph_text(name)) {
    enter(Frame::run_content);
    return;
  }
  pass_over();
}

void BodyReader::text(std::string_view data) {
  if (skipped_depth_ == 0 && !frames_.empty() && frames_.back() == Frame::text) sink_->append(data);
}

void BodyReader::end_element(std::string_view) {
  if (skipped_depth_ > 0) {
    --skipped_depth_;
    return;
  }
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame == Frame::paragraph) {
    if (!paragraph_in_cell_) handler_.paragraph(paragraph_text_, styles_.paragraph_style(style_id_));
    sink_ = nullptr;
  } else if (frame == Frame::row) {
    end_row();
  } else if (frame == Frame::table) {
    handler_.table(WordTable{std::move(table_rows_)});
    table_rows_.clear();
  }
}

void BodyReader::end_row() {
  std::vector<std::string> cells(grid_before_);
  for (Cell& cell : row_cells_) {
    const std::size_t column = cells.size();
    const std::string text = cell.continues_above ? (column < row_above_.size() ? row_above_[column] : std::string())
                                                  : std::move(cell.text);
    for (std::size_t i = 0; i < cell.span && cells.size() < MAX_COLUMNS; ++i) cells.push_back(text);
  }
  for (std::size_t i = 0; i < grid_after_ && cells.size() < MAX_COLUMNS; ++i) cells.emplace_back();
  row_above_ = cells;
  table_rows_.push_back(std::move(cells));
}

}  // namespace vellumor::formats::docx
