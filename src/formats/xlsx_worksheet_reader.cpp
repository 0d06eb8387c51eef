/*
 * Turns the XML events of a worksheet into visitor calls, one for each cell that has text.
 * start_cell resets the per-cell state and settles the position, the text events fill value_ or
 * inline_text_, and finish_cell converts what was gathered according to the cell's type. Flags
 * record which element the parser is in, so text outside a value or an inline string is dropped.
 * Row and column counters carry over between cells to place those that give no reference.
 */
#include "formats/xlsx_worksheet_reader.h"

#include <charconv>

#include "formats/xlsx_text.h"

namespace vellumor::xlsx {

namespace {

// True only when the whole text is consumed. from_chars skips no white space, hence trimmed for
// cell values. "12x" returns false yet leaves 12 in value, so a caller that goes on must reset it.
template <typename Number>
bool parse_whole(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

void WorksheetHandler::start_element(std::string_view name, const formats::xml::Attributes& attributes) {
  if (name == "c") {
    start_cell(attributes);
  } else if (!in_cell_) {
    if (name == "row") start_row(attributes);
  } else if (name == "v") {
    in_value_ = true;
  } else if (name == "is") {
    in_inline_ = true;
  } else if (name == "rPh") {
    // Phonetic runs hold reading aids for the text; their t elements must not be mixed into the
    // cell's own text.
    ++phonetic_depth_;
  } else if (name == "t" && in_inline_ && phonetic_depth_ == 0) {
    in_inline_text_ = true;
  }
}

void WorksheetHandler::end_element(std::string_view name) {
  if (!in_cell_) return;
  if (name == "c") {
    finish_cell();
  } else if (name == "v") {
    in_value_ = false;
  } else if (name == "t") {
    in_inline_text_ = false;
  } else if (name == "is") {
    in_inline_ = false;
  } else if (name == "rPh" && phonetic_depth_ > 0) {
    --phonetic_depth_;
  }
}

void WorksheetHandler::text(std::string_view data) {
  if (in_value_) {
    // Appended, so that a value delivered in several pieces comes out whole.
    value_.append(data);
  } else if (in_inline_text_) {
    inline_text_.append(data);
  }
}

void WorksheetHandler::start_row(const formats::xml::Attributes& attributes) {
  // Zero means no usable number. After r="5" sets row_ to 4, a row without r gets 5.
  std::uint32_t number = 0;
  for (const auto& [key, value] : attributes) {
    if (key == "r" && !parse_whole(value, number)) number = 0;
  }
  if (number > kMaxRows) throw SpreadsheetError("row " + std::to_string(number) + " lies outside the sheet's grid");
  // A row without its number follows the previous one.
  row_ = number > 0 ? number - 1 : (seen_row_ ? row_ + 1 : 0);
  // Only an implied row can get here, namely one that follows the last row of the grid.
  if (row_ >= kMaxRows) throw SpreadsheetError("the sheet has more rows than a worksheet can hold");
  seen_row_ = true;
  next_column_ = 0;
}

void WorksheetHandler::start_cell(const formats::xml::Attributes& attributes) {
  in_cell_ = true;
  in_value_ = in_inline_ = in_inline_text_ = false;
  phonetic_depth_ = 0;
  value_.clear();
  inline_text_.clear();
  type_.clear();
  style_ = 0;
  // The position implied by the preceding cells applies unless an r attribute below replaces it.
  cell_row_ = row_;
  cell_column_ = next_column_;
  for (const auto& [key, value] : attributes) {
    if (key == "r") {
      const auto position = parse_cell_reference(value);
      if (!position) {
        throw SpreadsheetError("cell reference '" + std::string(value) + "' lies outside the sheet's grid");
      }
      cell_row_ = position->row;
      cell_column_ = position->column;
    } else if (key == "t") {
      type_ = value;
    } else if (key == "s") {
      if (!parse_whole(value, style_)) style_ = 0;
    }
  }
  if (cell_column_ >= kMaxColumns) throw SpreadsheetError("the sheet has more columns than a worksheet can hold");
  // After B3, at column 1, a cell without a reference lands in column 2, which is C.
  next_column_ = cell_column_ + 1;
}

void WorksheetHandler::finish_cell() {
  in_cell_ = false;
  field_.clear();
  if (type_ == "s") {
    std::uint64_t index = 0;
    const std::string_view digits = trimmed(value_);
    // A shared-string cell without an index counts as empty and gives no call.
    if (digits.empty()) return;
    if (!parse_whole(digits, index)) {
      throw SpreadsheetError("shared string index '" + std::string(digits) + "' is not a number");
    }
    // Handed on in place: a crafted sheet may repeat one huge shared text in every cell.
    const std::string_view shared = context_.shared_strings.at(index);
    if (!shared.empty()) visit_(cell_row_, cell_column_, shared);
    return;
  } else if (type_ == "inlineStr") {
    // Without any inline text, the content of v serves instead.
    append_unescaped(field_, inline_text_.empty() ? value_ : inline_text_);
  } else if (type_ == "str") {
    append_unescaped(field_, value_);
  } else if (type_ == "b") {
    const std::string_view flag = trimmed(value_);
    // A flag other than these four spellings is shown as the file has it.
    field_ = flag == "1" || flag == "true" ? cell_text::boolean_text(true)
             : flag == "0" || flag == "false" ? cell_text::boolean_text(false)
                                              : std::string(value_);
  } else if (type_ == "e" || type_ == "d") {
    field_ = value_;  // error values (#DIV/0!) and ISO dates are shown as written
  } else {
    number_cell_text();
  }
  // Empty fields are not reported, so a visitor must take a missing call as an empty cell.
  if (!field_.empty()) visit_(cell_row_, cell_column_, field_);
}

void WorksheetHandler::number_cell_text() {
  const std::string_view digits = trimmed(value_);
  const auto kind = context_.styles.kind(style_);
  // The shortcut is for cells without a date style only, since dates need the numeric value.
  // "12.50" becomes "12.5" here, while "0" and "1.5E3" are refused with field_ still empty and go
  // through a double.
  if (kind == cell_text::DateTimeKind::none && append_plain_decimal(field_, digits)) return;
  double number = 0;
  if (digits.empty() || !parse_whole(digits, number)) {
    field_ = value_;  // not a number after all: keep what the file says rather than lose it
    return;
  }
  field_ = kind == cell_text::DateTimeKind::none ? cell_text::number_text(number)
                                                 : cell_text::date_time_text(number, kind, context_.date_system);
}

}  // namespace vellumor::xlsx
