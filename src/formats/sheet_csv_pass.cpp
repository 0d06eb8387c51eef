#include "formats/sheet_csv_pass.h"

#include "core/text_file.h"
#include "formats/csv_writer.h"

namespace vellumor {

namespace {

// append_csv_field, testing each byte directly where the general one searches a set per byte.
void append_field(std::string& line, std::string_view field) {
  const auto needs_quotes = [](unsigned char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  bool quote = false;
  for (const char c : field) {
    if (static_cast<unsigned char>(c) <= '.' && needs_quotes(static_cast<unsigned char>(c))) {
      quote = true;
      break;
    }
  }
  if (!quote) {
    line.append(field);
    return;
  }
  append_csv_field(line, field);
}

}  // namespace

SheetCsvPass::SheetCsvPass(std::size_t sheet_index, std::filesystem::path folder, std::size_t budget)
    : framer_(sheet_index), folder_(std::move(folder)), budget_(budget) {}

void SheetCsvPass::add(std::uint32_t row, std::uint32_t column, std::string_view text) {
  if (text.empty()) return;
  framer_.add(row, column, text);
  if (mode_ == Mode::gave_up) return;
  if (!framer_.table().in_order) {
    give_up();
    return;
  }
  if (row_open_ && row == row_) {
    // In file order, so the column lies right of the row's last value.
    row_text_.append(column - row_last_, ',');
  } else {
    if (row_open_) end_row();
    if (mode_ == Mode::gave_up) return;
    row_open_ = true;
    row_ = row;
    row_first_ = column;
    row_text_.clear();
  }
  row_last_ = column;
  append_field(row_text_, text);
}

void SheetCsvPass::end_row() {
  row_open_ = false;
  if (mode_ == Mode::writing) {
    write_row(row_, row_first_, row_last_, row_text_);
    return;
  }
  held_text_.append(row_text_);
  held_.push_back({row_, row_first_, row_last_, held_text_.size()});
  if (held_text_.size() + held_.size() * sizeof(HeldRow) > budget_) start_writing();
}

void SheetCsvPass::start_writing() {
  const SheetTable& table = framer_.table();
  header_row_ = next_row_ = table.header_row;
  first_column_ = table.first_column;
  last_column_ = table.last_column;
  file_ = std::make_unique<StagedFile>(folder_);
  mode_ = Mode::writing;
  std::size_t begin = 0;
  for (const HeldRow& held : held_) {
    write_row(held.row, held.first_column, held.last_column,
              std::string_view(held_text_).substr(begin, held.text_end - begin));
    begin = held.text_end;
    if (mode_ != Mode::writing) break;
  }
  held_ = {};
  held_text_ = {};
}

void SheetCsvPass::write_row(std::uint32_t row, std::uint32_t first_column, std::uint32_t last_column,
                             std::string_view fields) {
  const std::uint64_t columns = std::uint64_t{last_column_} - first_column_ + 1;
  if (first_column < first_column_ || last_column > last_column_ ||
      too_sparse_to_write(std::uint64_t{row} - header_row_ + 1, columns, framer_.table().value_count)) {
    give_up();
    return;
  }
  for (; next_row_ < row; ++next_row_) {
    // A blank record; a lone empty field is written "" so that it still reads back as a field.
    if (columns == 1) {
      file_->append("\"\"");
    } else {
      file_->append(columns - 1, ',');
    }
    file_->append(LINE_END);
  }
  file_->append(first_column - first_column_, ',');
  file_->append(fields);
  file_->append(last_column_ - last_column, ',');
  file_->append(LINE_END);
  next_row_ = row + 1;
}

void SheetCsvPass::give_up() {
  mode_ = Mode::gave_up;
  file_.reset();
  held_ = {};
  held_text_ = {};
  row_open_ = false;
  row_text_ = {};
}

void SheetCsvPass::finish() {
  if (row_open_ && mode_ != Mode::gave_up) end_row();
  const SheetTable& table = framer_.table();
  if (mode_ == Mode::gave_up) return;
  if (!table.has_data()) {
    give_up();
    return;
  }
  check_not_absurdly_sparse(table);
  if (mode_ == Mode::holding) start_writing();
  // Writing only went on while every row fitted the frame, so it is the table's; checked all the
  // same, since a wrong frame would mean a wrong file.
  if (header_row_ != table.header_row || first_column_ != table.first_column || last_column_ != table.last_column) {
    give_up();
  }
}

std::unique_ptr<StagedFile> SheetCsvPass::take_csv() {
  if (mode_ != Mode::writing) return nullptr;
  return std::move(file_);
}

}  // namespace vellumor
