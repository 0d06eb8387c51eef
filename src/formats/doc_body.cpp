#include "formats/doc_body.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/doc_paragraphs.h"

namespace vellumor::formats::doc {

namespace {

constexpr std::uint8_t CELL_MARK = 0x07;
constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t LINE_BREAK = 0x0B;
constexpr std::uint8_t PAGE_BREAK = 0x0C;
constexpr std::uint8_t PARAGRAPH_MARK = 0x0D;
constexpr std::uint8_t FIELD_BEGIN = 0x13;
constexpr std::uint8_t FIELD_SEPARATOR = 0x14;
constexpr std::uint8_t FIELD_END = 0x15;
constexpr std::uint8_t NON_BREAKING_HYPHEN = 0x1E;

// Word nests fields about 20 deep; deeper ones are tracked by count alone.
constexpr std::size_t MAX_FIELD_DEPTH = 256;

// Rows whose cell edges all differ make a grid of many columns; past this many the table keeps
// its cells as stored rather than grow a row for every edge.
constexpr std::size_t MAX_GRID_COLUMNS = 256;
// Repeating a merged cell's text copies it; a table whose copies would pass this keeps its cells
// as stored.
constexpr std::size_t MAX_REPEATED_BYTES = 64u << 20;

bool usable(const RowLayout& layout, std::size_t cells) {
  if (layout.boundaries.size() != cells + 1 || layout.merges.size() != cells) return false;
  return std::adjacent_find(layout.boundaries.begin(), layout.boundaries.end(),
                            [](std::int16_t left, std::int16_t right) { return left >= right; }) == layout.boundaries.end();
}

// The rows with one text per column of the grid the table's cell edges make, as a .docx gives
// them; rows without a usable layout keep their cells as stored.
std::vector<std::vector<std::string>> lay_out(std::vector<std::vector<std::string>> rows,
                                              const std::vector<RowLayout>& layouts) {
  std::vector<std::int16_t> grid;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (usable(layouts[r], rows[r].size())) {
      grid.insert(grid.end(), layouts[r].boundaries.begin(), layouts[r].boundaries.end());
    }
  }
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  if (grid.size() < 2 || grid.size() - 1 > MAX_GRID_COLUMNS) return rows;
  const std::size_t columns = grid.size() - 1;
  const auto column = [&grid](std::int16_t edge) {
    return static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), edge) - grid.begin());
  };
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  std::size_t repeated = 0;
  const std::vector<std::string> none;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string>& cells = rows[r];
    const RowLayout& layout = layouts[r];
    if (!usable(layout, cells.size())) {
      out.push_back(cells);
      continue;
    }
    const std::vector<std::string>& above = out.empty() ? none : out.back();
    std::vector<std::string> row(column(layout.boundaries.front()));
    row.reserve(columns);
    std::size_t merged_from = 0;  // the column where the cell that followers merge into begins
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::size_t first = row.size();
      const std::size_t span = column(layout.boundaries[c + 1]) - column(layout.boundaries[c]);
      const std::uint8_t merge = layout.merges[c];
      const std::string* text = &cells[c];
      if ((merge & cell_merge::FOLLOWS) != 0 && c > 0) {
        text = merged_from < row.size() ? &row[merged_from] : &cells[c];
      } else {
        merged_from = first;
        // A continuation with no cell above (damage) keeps its own text rather than lose it.
        if ((merge & cell_merge::CONTINUES) != 0 && (merge & cell_merge::RESTARTS) == 0 && first < above.size()) {
          text = &above[first];
        }
      }
      // text may point into row, which grows here: copy it out once first.
      const std::string copy = *text;
      repeated += copy.size() * span;
      if (repeated > MAX_REPEATED_BYTES) return rows;
      for (std::size_t k = 0; k < span; ++k) row.push_back(copy);
    }
    if (row.size() < columns) row.resize(columns);
    out.push_back(std::move(row));
  }
  return out;
}

class BodyReader {
 public:
  BodyReader(const Content& content, WordBodyHandler& handler)
      : content_(content),
        handler_(handler),
        paragraphs_(content.fib, content.pieces, content.table_stream, *content.word_document) {
    paragraph_.reserve(1024);
  }

  void read() {
    std::vector<std::uint8_t> buffer;
    for_each_text_chunk(content_, buffer,
                        [this](const Piece& piece, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
                          if (piece.compressed) {
                            read_eight_bit(piece, offset, bytes, count);
                          } else {
                            read_utf16(piece, offset, bytes, count);
                          }
                        });
    if (!paragraph_.empty()) {
      flush_table();
      handler_.paragraph(paragraph_, content_.styles.name(0));
    }
    flush_table();
  }

 private:
  bool keeping() const { return codes_open_ == 0; }

  void read_eight_bit(const Piece& piece, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t i = 0;
    while (i < count) {
      std::uint32_t end = i;
      while (end < count && bytes[end] >= 0x20) ++end;
      if (end > i && keeping()) content_.eight_bit.append(paragraph_, bytes + i, end - i);
      if (end == count) break;
      control(bytes[end], piece.fc + offset + end, piece);
      i = end + 1;
    }
  }

  void read_utf16(const Piece& piece, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t i = 0;
    while (i < count) {
      // A run of characters up to the next control character, encoded into a local buffer so
      // that the paragraph grows by whole runs.
      char encoded[1024];
      std::size_t used = 0;
      for (; i < count && used + 8 <= sizeof encoded; ++i) {
        const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit < 0x20) break;
        if (high_surrogate_ != 0) {
          const char32_t high = high_surrogate_;
          high_surrogate_ = 0;
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            used += utf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), encoded + used);
            continue;
          }
          used += utf8(0xFFFD, encoded + used);
        }
        if (unit < 0x80) {
          encoded[used++] = static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
          high_surrogate_ = unit;  // its pair may be in the next chunk
        } else {
          used += utf8(unit >= 0xDC00 && unit <= 0xDFFF ? char32_t{0xFFFD} : char32_t{unit}, encoded + used);
        }
      }
      if (used > 0 && keeping()) paragraph_.append(encoded, used);
      if (i < count && bytes[2 * i + 1] == 0 && bytes[2 * i] < 0x20) {
        if (high_surrogate_ != 0 && keeping()) paragraph_.append("\xEF\xBF\xBD");
        high_surrogate_ = 0;
        control(bytes[2 * i], piece.fc + 2 * (offset + i), piece);
        ++i;
      }
    }
  }

  static std::size_t utf8(char32_t code_point, char* out) {
    if (code_point < 0x800) {
      out[0] = static_cast<char>(0xC0 | (code_point >> 6));
      out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
      return 2;
    }
    if (code_point < 0x10000) {
      out[0] = static_cast<char>(0xE0 | (code_point >> 12));
      out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
      return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
  }

  void control(std::uint8_t character, std::uint32_t fc, const Piece& piece) {
    switch (character) {
      case PARAGRAPH_MARK:
      case CELL_MARK:
      case PAGE_BREAK:
        end_paragraph(character, fc, piece);
        return;
      case LINE_BREAK:
        if (keeping()) paragraph_.push_back('\n');
        return;
      case TAB:
        if (keeping()) paragraph_.push_back('\t');
        return;
      case NON_BREAKING_HYPHEN:
        if (keeping()) paragraph_.push_back('-');
        return;
      case FIELD_BEGIN:
        ++codes_open_;
        if (fields_.size() < MAX_FIELD_DEPTH) {
          fields_.push_back(false);
        } else {
          ++fields_past_depth_;
        }
        return;
      case FIELD_SEPARATOR:
        if (fields_past_depth_ == 0 && !fields_.empty() && !fields_.back()) {
          fields_.back() = true;  // the result follows
          --codes_open_;
        }
        return;
      case FIELD_END:
        if (fields_past_depth_ > 0) {
          --fields_past_depth_;
          --codes_open_;
        } else if (!fields_.empty()) {
          if (!fields_.back()) --codes_open_;
          fields_.pop_back();
        }
        return;
      default:
        // Pictures, drawn objects, note references, optional hyphens, column breaks: no text.
        return;
    }
  }

  void end_paragraph(std::uint8_t mark, std::uint32_t fc, const Piece& piece) {
    const ParagraphProperties properties = paragraphs_.at(fc, piece);
    if (properties.depth == 0) {
      flush_table();
      handler_.paragraph(paragraph_, content_.styles.name(properties.style));
    } else if (properties.depth == 1 && properties.row_end) {
      end_row(&paragraphs_.row_layout());
    } else if (properties.depth == 1 && mark == CELL_MARK) {
      add_to_cell();
      row_.push_back(std::move(cell_));
      cell_.clear();
      cell_open_ = false;
    } else if (!(properties.depth > 1 && properties.inner_row_end)) {
      // A paragraph of a cell; a nested table's cells become lines of the cell that holds it.
      add_to_cell();
    }
    paragraph_.clear();
  }

  void add_to_cell() {
    if (cell_open_) cell_.push_back('\n');
    cell_ += paragraph_;
    cell_open_ = true;
  }

  void end_row(const RowLayout* layout) {
    if (cell_open_) {
      row_.push_back(std::move(cell_));
      cell_.clear();
      cell_open_ = false;
    }
    rows_.push_back(std::move(row_));
    row_.clear();
    layouts_.push_back(layout != nullptr ? *layout : RowLayout{});
  }

  void flush_table() {
    if (cell_open_ || !row_.empty()) end_row(nullptr);
    if (rows_.empty()) return;
    WordTable table{lay_out(std::move(rows_), layouts_)};
    rows_.clear();
    layouts_.clear();
    handler_.table(std::move(table));
  }

  const Content& content_;
  WordBodyHandler& handler_;
  ParagraphReader paragraphs_;
  std::string paragraph_;
  // The table being read: its finished rows, the row's finished cells, the cell's text.
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> row_;
  std::vector<RowLayout> layouts_;  // by row of rows_
  std::string cell_;
  bool cell_open_ = false;
  // Open fields, innermost last: true once its result has begun.
  std::vector<bool> fields_;
  std::size_t fields_past_depth_ = 0;
  std::size_t codes_open_ = 0;  // open fields still in their code
  char16_t high_surrogate_ = 0;   // the first half of a pair, waiting for the second
};

}  // namespace

void read_body(const Content& content, WordBodyHandler& handler) { BodyReader(content, handler).read(); }

}  // namespace vellumor::formats::doc
