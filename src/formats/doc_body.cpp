#include "formats/doc_body.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/doc_character_formats.h"
#include "formats/doc_drawings.h"
#include "formats/word_fields.h"
#include "formats/doc_lists.h"
#include "formats/doc_notes.h"
#include "formats/doc_paragraphs.h"
#include "formats/doc_pictures.h"
#include "formats/doc_plc.h"
#include "formats/doc_runs.h"
#include "formats/doc_style_properties.h"
#include "formats/doc_tables.h"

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
constexpr std::uint8_t NOTE_NUMBER = 0x02;
constexpr std::uint8_t COMMENT_MARK = 0x05;
constexpr std::uint8_t PICTURE = 0x01;
constexpr std::uint8_t DRAWN_OBJECT = 0x08;
constexpr std::uint64_t SHAPE_ANCHOR_SIZE = 26;  // FSPA, which begins with the shape's id

// Word nests fields about 20 deep; deeper ones are tracked by count alone.
constexpr std::size_t MAX_FIELD_DEPTH = 256;
// A hyperlink's code is a few hundred characters; past this much the rest of a code is not kept.
constexpr std::size_t MAX_FIELD_CODE = 4096;

// What the parts need beside the text, read only for a handler that wants them.
struct PartsReaders {
  explicit PartsReaders(const Content& content)
      : styles(content.fib, content.table_stream),
        lists(content.fib, content.table_stream),
        notes(content.fib, content.table_stream),
        characters(content),
        drawings(content),
        shape_anchors(content.table_stream, content.fib.shape_anchors, SHAPE_ANCHOR_SIZE),
        word97(content.fib.word97) {}

  // The picture run of a picture character or drawn object, named as the picture reader names
  // the picture; nothing for one that shows no picture.
  std::optional<WordRun> picture(std::uint8_t character, std::uint32_t cp, const CharacterSprms& sprms) const {
    // Word 6/95 kept pictures in a form of their own, which the picture reader does not read.
    if (!word97) return std::nullopt;
    WordRun run;
    run.kind = WordRun::Kind::picture;
    if (character == PICTURE) {
      if (!sprms.picture || sprms.form_data) return std::nullopt;
      run.text = inline_picture_source(*sprms.picture);
      return run;
    }
    const std::optional<std::size_t> anchor = shape_anchors.find(cp);
    if (!anchor) return std::nullopt;
    const std::uint32_t index = drawings.picture_of_shape(shape_anchors.entry(*anchor).u32(0, "shape anchors"));
    if (index == 0) return std::nullopt;
    run.text = floating_picture_source(index);
    return run;
  }

  StyleProperties styles;
  ListFormats lists;
  NoteReferences notes;
  CharacterFormats characters;
  Drawings drawings;
  Plc shape_anchors;
  bool word97;
};

// An open field, as far as the parts need it: its code, and once its result begins, the
// hyperlink target the code gave (nothing for other fields).
struct OpenField {
  std::string code;
  std::optional<std::string> link;
};

class BodyReader {
 public:
  BodyReader(const Content& content, const std::vector<Piece>& pieces, WordBodyHandler& handler,
             PartsReaders* parts)
      : content_(content),
        pieces_(pieces),
        handler_(handler),
        parts_(parts),
        paragraphs_(content.fib, content.pieces, content.table_stream, *content.word_document) {
    paragraph_.reserve(1024);
  }

  // The characters of every piece, with their parts or without: the plain reading never pays for
  // them.
  template <bool kParts>
  void read_text() {
    std::vector<std::uint8_t> buffer;
    for_each_text_chunk(content_, pieces_, buffer, [this](const Piece& piece, std::uint32_t offset,
                                                          const std::uint8_t* bytes, std::uint32_t count) {
      if (piece.compressed) {
        read_eight_bit<kParts>(piece, offset, bytes, count);
      } else {
        read_utf16<kParts>(piece, offset, bytes, count);
      }
    });
  }

  void read() {
    if (parts_ != nullptr) {
      read_text<true>();
    } else {
      read_text<false>();
    }
    if (!paragraph_.empty() || (parts_ != nullptr && !runs_.empty())) {
      flush_table();
      if (parts_ != nullptr) {
        WordParagraphParts parts;
        parts.runs = runs_.take(parts_->styles, 0);
        parts.style_name = content_.styles.name(0);
        handler_.paragraph_parts(paragraph_, parts);
      } else {
        handler_.paragraph(paragraph_, content_.styles.name(0));
      }
    }
    flush_table();
  }

 private:
  bool keeping() const { return codes_open_ == 0; }

  template <bool Parts>
  void read_eight_bit(const Piece& piece, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t i = 0;
    while (i < count) {
      std::uint32_t end = i;
      while (end < count && bytes[end] >= 0x20) ++end;
      if (end > i) {
        if constexpr (Parts) {
          eight_bit_parts(piece, offset + i, bytes + i, end - i);
        } else if (keeping()) {
          content_.eight_bit.append(paragraph_, bytes + i, end - i);
        }
      }
      if (end == count) break;
      control<Parts>(bytes[end], piece.fc + offset + end, piece);
      i = end + 1;
    }
  }

  // Characters at index of piece onward, cut where their character properties change.
  void eight_bit_parts(const Piece& piece, std::uint32_t index, const std::uint8_t* bytes, std::uint32_t count) {
    if (!keeping()) {
      if (std::string* code = field_code()) {
        content_.eight_bit.append(*code, bytes, std::min<std::size_t>(count, MAX_FIELD_CODE - code->size()));
      }
      return;
    }
    std::uint32_t i = 0;
    while (i < count) {
      const std::uint32_t n = std::min(count - i, same_format(piece, index + i));
      const std::size_t before = paragraph_.size();
      content_.eight_bit.append(paragraph_, bytes + i, n);
      runs_.text(std::string_view(paragraph_).substr(before), format_, link_);
      i += n;
    }
  }

  template <bool Parts>
  void read_utf16(const Piece& piece, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t i = 0;
    while (i < count) {
      // A run of characters up to the next control character (or, for parts, the next change of
      // character properties), encoded into a local buffer so that the paragraph grows by whole runs.
      char encoded[1024];
      std::size_t used = 0;
      std::uint32_t stop = count;
      if constexpr (Parts) {
        if (keeping()) stop = i + std::min(count - i, same_format(piece, offset + i));
      }
      for (; i < stop && used + 8 <= sizeof encoded; ++i) {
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
      if (used > 0) add_text<Parts>(std::string_view(encoded, used));
      if (i < count && bytes[2 * i + 1] == 0 && bytes[2 * i] < 0x20) {
        if (high_surrogate_ != 0) add_text<Parts>("\xEF\xBF\xBD");
        high_surrogate_ = 0;
        control<Parts>(bytes[2 * i], piece.fc + 2 * (offset + i), piece);
        ++i;
      }
    }
  }

  // Text of the paragraph, or of the open field's code; for parts, in the run of the character
  // properties last looked up.
  template <bool Parts>
  void add_text(std::string_view text) {
    if (!keeping()) {
      if constexpr (Parts) {
        if (std::string* code = field_code()) code->append(text.substr(0, MAX_FIELD_CODE - code->size()));
      }
      return;
    }
    paragraph_.append(text);
    if constexpr (Parts) runs_.text(text, format_, link_);
  }

  // How many characters from index of piece on share the character properties, which become the
  // ones new text takes. Looked up again only when the text passes the end of the last ones.
  std::uint32_t same_format(const Piece& piece, std::uint32_t index) {
    const std::uint32_t width = piece.compressed ? 1 : 2;
    const std::uint32_t fc = piece.fc + index * width;
    if (format_piece_ != &piece || fc < format_begin_ || fc >= format_end_) {
      const CharacterFormats::Span span = parts_->characters.at(fc, piece);
      format_ = span.sprms;
      format_begin_ = fc;
      format_end_ = span.end;
      format_piece_ = &piece;
    }
    const std::uint64_t characters = (std::uint64_t{format_end_} - fc + width - 1) / width;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(characters, 1, UINT32_MAX));
  }

  // The code of the innermost field when the text read is in it; nothing otherwise or once the
  // code is as long as any this reader acts on.
  std::string* field_code() {
    if (fields_past_depth_ != 0 || fields_.empty() || fields_.back() || open_fields_.empty()) return nullptr;
    std::string& code = open_fields_.back().code;
    return code.size() < MAX_FIELD_CODE ? &code : nullptr;
  }

  // The link of the innermost field whose result is being read and that is a hyperlink.
  void update_link() {
    link_.clear();
    for (std::size_t i = open_fields_.size(); i-- > 0;) {
      if (fields_[i] && open_fields_[i].link) {
        link_ = *open_fields_[i].link;
        return;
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

  template <bool Parts>
  void control(std::uint8_t character, std::uint32_t fc, const Piece& piece) {
    if constexpr (Parts) {
      if (keeping()) {
        const std::uint32_t index = (fc - piece.fc) / (piece.compressed ? 1 : 2);
        same_format(piece, index);
        if (character == NOTE_NUMBER || character == COMMENT_MARK) {
          if (std::optional<WordRun> note = parts_->notes.at(piece.cp_begin + index, character)) {
            runs_.add(std::move(*note));
          }
          return;
        }
        if (character == PICTURE || character == DRAWN_OBJECT) {
          if (std::optional<WordRun> picture = parts_->picture(character, piece.cp_begin + index, format_)) {
            runs_.add(std::move(*picture));
          }
          return;
        }
      }
    }
    switch (character) {
      case PARAGRAPH_MARK:
      case CELL_MARK:
      case PAGE_BREAK:
        end_paragraph(character, fc, piece);
        return;
      case LINE_BREAK:
        add_text<Parts>("\n");
        return;
      case TAB:
        add_text<Parts>("\t");
        return;
      case NON_BREAKING_HYPHEN:
        add_text<Parts>("-");
        return;
      case FIELD_BEGIN:
        ++codes_open_;
        if (fields_.size() < MAX_FIELD_DEPTH) {
          fields_.push_back(false);
          if constexpr (Parts) open_fields_.emplace_back();
        } else {
          ++fields_past_depth_;
        }
        return;
      case FIELD_SEPARATOR:
        if (fields_past_depth_ == 0 && !fields_.empty() && !fields_.back()) {
          fields_.back() = true;  // the result follows
          --codes_open_;
          if constexpr (Parts) {
            open_fields_.back().link = hyperlink_target(open_fields_.back().code);
            update_link();
          }
        }
        return;
      case FIELD_END:
        if (fields_past_depth_ > 0) {
          --fields_past_depth_;
          --codes_open_;
        } else if (!fields_.empty()) {
          if (!fields_.back()) --codes_open_;
          fields_.pop_back();
          if constexpr (Parts) {
            open_fields_.pop_back();
            update_link();
          }
        }
        return;
      default:
        // Pictures, drawn objects, note references, optional hyphens, column breaks: no text.
        return;
    }
  }

  WordParagraphParts take_parts(const ParagraphProperties& properties) {
    WordParagraphParts parts;
    parts.runs = runs_.take(parts_->styles, properties.style);
    parts.style_name = content_.styles.name(properties.style);
    parts.list = parts_->lists.item(properties.list, parts_->styles.list(properties.style));
    return parts;
  }

  void end_paragraph(std::uint8_t mark, std::uint32_t fc, const Piece& piece) {
    const ParagraphProperties properties = paragraphs_.at(fc, piece);
    std::optional<WordParagraphParts> parts;
    if (parts_ != nullptr) parts = take_parts(properties);
    if (properties.depth == 0) {
      flush_table();
      if (parts) {
        handler_.paragraph_parts(paragraph_, *parts);
      } else {
        handler_.paragraph(paragraph_, content_.styles.name(properties.style));
      }
    } else if (properties.depth == 1 && properties.row_end) {
      end_row(&paragraphs_.row_layout());
    } else if (properties.depth == 1 && mark == CELL_MARK) {
      add_to_cell(std::move(parts));
      row_.push_back(std::move(cell_));
      cell_.clear();
      cell_open_ = false;
      if (parts_ != nullptr) row_parts_.push_back(std::move(cell_parts_));
      cell_parts_ = {};
    } else if (properties.depth > 1) {
      // A nested table's cells become lines of the cell that holds it; for parts, each of its rows
      // one paragraph of that cell.
      if (!properties.inner_row_end) add_to_cell(std::nullopt);
      if (parts) add_to_nested_row(std::move(*parts), properties);
    } else {
      add_to_cell(std::move(parts));
    }
    paragraph_.clear();
  }

  // The paragraph just read joins the cell; its parts too, when there are any.
  void add_to_cell(std::optional<WordParagraphParts> parts) {
    if (cell_open_) cell_.push_back('\n');
    cell_ += paragraph_;
    cell_open_ = true;
    if (parts) {
      end_nested_row();
      cell_parts_.paragraphs.push_back(std::move(*parts));
    }
  }

  // As a .docx gives a nested table: a row's cells set apart by " | ", a cell's paragraphs by a space.
  void add_to_nested_row(WordParagraphParts parts, const ParagraphProperties& properties) {
    if (properties.inner_row_end) {
      end_nested_row();
      return;
    }
    if (nested_cell_open_ || nested_row_open_) {
      WordRun& between = nested_row_.runs.emplace_back();
      between.text = nested_cell_open_ ? " " : " | ";
    }
    nested_row_open_ = true;
    nested_cell_open_ = !properties.inner_cell_end;
    for (WordRun& run : parts.runs) nested_row_.runs.push_back(std::move(run));
  }

  void end_nested_row() {
    if (nested_row_open_) cell_parts_.paragraphs.push_back(std::move(nested_row_));
    nested_row_ = {};
    nested_row_open_ = nested_cell_open_ = false;
  }

  void end_row(const RowLayout* layout) {
    if (cell_open_) {
      row_.push_back(std::move(cell_));
      cell_.clear();
      cell_open_ = false;
      if (parts_ != nullptr) {
        end_nested_row();
        row_parts_.push_back(std::move(cell_parts_));
      }
      cell_parts_ = {};
    }
    rows_.push_back(std::move(row_));
    row_.clear();
    layouts_.push_back(layout != nullptr ? *layout : RowLayout{});
    if (parts_ != nullptr) {
      rows_parts_.push_back(std::move(row_parts_));
      row_parts_.clear();
    }
  }

  void flush_table() {
    if (cell_open_ || !row_.empty()) end_row(nullptr);
    if (rows_.empty()) return;
    WordTable table{lay_out(std::move(rows_), layouts_)};
    if (parts_ != nullptr) {
      WordTableParts parts{lay_out(std::move(rows_parts_), layouts_)};
      rows_parts_.clear();
      rows_.clear();
      layouts_.clear();
      handler_.table_parts(std::move(table), std::move(parts));
      return;
    }
    rows_.clear();
    layouts_.clear();
    handler_.table(std::move(table));
  }

  const Content& content_;
  const std::vector<Piece>& pieces_;
  WordBodyHandler& handler_;
  PartsReaders* parts_;  // null when the handler wants text alone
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

  // Parts only. The paragraph's runs, the character properties of the text last read and where
  // in the stream they stop, the open fields beside fields_ and the link the text is in.
  ParagraphRuns runs_;
  CharacterSprms format_;
  const Piece* format_piece_ = nullptr;
  std::uint32_t format_begin_ = 0;
  std::uint32_t format_end_ = 0;
  std::vector<OpenField> open_fields_;
  std::string link_;
  // The table's parts as rows_, row_ and cell_ hold its texts, and the row of a nested table
  // being read in the cell.
  std::vector<std::vector<WordCell>> rows_parts_;
  std::vector<WordCell> row_parts_;
  WordCell cell_parts_;
  WordParagraphParts nested_row_;
  bool nested_row_open_ = false;
  bool nested_cell_open_ = false;
};

}  // namespace

void read_body(const Content& content, WordBodyHandler& handler) {
  std::unique_ptr<PartsReaders> parts;
  if (handler.wants_parts()) parts = std::make_unique<PartsReaders>(content);
  BodyReader(content, content.pieces.pieces, handler, parts.get()).read();
}

void read_story(const Content& content, const std::vector<Piece>& pieces, WordBodyHandler& handler) {
  BodyReader(content, pieces, handler, nullptr).read();
}

}  // namespace vellumor::formats::doc
