#include "formats/doc_notes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/unicode_text.h"
#include "formats/doc_body.h"

namespace vellumor::formats::doc {

namespace {

constexpr std::uint8_t AUTOMATIC_NUMBER = 0x02;
constexpr std::uint8_t COMMENT_MARK = 0x05;
constexpr std::uint64_t NOTE_REFERENCE_SIZE = 2;      // FRD
constexpr std::uint64_t COMMENT_REFERENCE_SIZE = 30;  // ATRDPre10
constexpr std::uint64_t COMMENT_OWNER_AT = 20;        // its index into the owners' names
// The header stories begin with the separators of the notes, which are no headers.
constexpr std::size_t NOTE_SEPARATORS = 6;

// A story's paragraphs joined by '\n'; a table's rows become lines of their cells.
class StoryText final : public WordBodyHandler {
 public:
  void paragraph(std::string_view text, std::string_view) override { add(text); }
  void table(WordTable table) override {
    for (const auto& row : table.rows) {
      std::string line;
      for (const std::string& cell : row) line += (line.empty() ? "" : " | ") + cell;
      add(line);
    }
  }
  std::string take() { return std::move(text_); }

 private:
  void add(std::string_view line) {
    if (started_) text_ += '\n';
    text_ += line;
    started_ = true;
  }
  std::string text_;
  bool started_ = false;
};

class AnnotationReader {
 public:
  explicit AnnotationReader(const Content& content) : content_(content) {
    const Fib& fib = content.fib;
    footnotes_at_ = fib.ccp_text;
    headers_at_ = footnotes_at_ + fib.ccp_footnotes;
    comments_at_ = headers_at_ + fib.ccp_headers;
    endnotes_at_ = comments_at_ + fib.ccp_comments;
    const std::uint64_t end = endnotes_at_ + fib.ccp_endnotes;
    // Beyond 32 bits no position can be stored: such lengths are damage, and the stories unread.
    if (end <= 0xFFFFFFFF && end > fib.ccp_text) {
      pieces_ = read_story_pieces(fib, content.table_stream, content.word_document->size(),
                                  static_cast<std::uint32_t>(end));
    }
  }

  WordAnnotations read() {
    const Fib& fib = content_.fib;
    WordAnnotations found;
    if (pieces_.empty()) return found;
    found.footnotes = notes(Plc(content_.table_stream, fib.footnote_references, NOTE_REFERENCE_SIZE),
                            Plc(content_.table_stream, fib.footnote_texts, 0), footnotes_at_, fib.ccp_footnotes);
    found.endnotes = notes(Plc(content_.table_stream, fib.endnote_references, NOTE_REFERENCE_SIZE),
                           Plc(content_.table_stream, fib.endnote_texts, 0), endnotes_at_, fib.ccp_endnotes);
    const std::vector<std::string> owners = comment_owners();
    found.comments = notes(Plc(content_.table_stream, fib.comment_references, COMMENT_REFERENCE_SIZE),
                           Plc(content_.table_stream, fib.comment_texts, 0), comments_at_, fib.ccp_comments, &owners);
    found.headers_and_footers = headers();
    return found;
  }

 private:
  // Characters [begin, end) of the story that starts at story_at and is length long; "" when
  // they do not lie inside it.
  std::string story_text(std::uint64_t story_at, std::uint32_t length, std::uint32_t begin, std::uint32_t end) {
    if (begin >= end || end > length) return {};
    StoryText text;
    read_story(content_, pieces_between(pieces_, static_cast<std::uint32_t>(story_at + begin),
                                        static_cast<std::uint32_t>(story_at + end)), text);
    return text.take();
  }

  // The notes whose references the first table holds, their texts where the second puts them,
  // each in the story after the one before (a text that goes back is damage, passed over). A
  // note's id is its number in the first table. A comment's reference names its author among owners.
  std::vector<WordNote> notes(const Plc& references, const Plc& texts, std::uint64_t story_at, std::uint32_t length,
                              const std::vector<std::string>* owners = nullptr) {
    std::vector<WordNote> read;
    std::uint32_t read_to = 0;
    for (std::size_t i = 0; i < references.size() && i < texts.size(); ++i) {
      const std::uint32_t begin = texts.position(i);
      const std::uint32_t end = texts.position(i + 1);
      if (begin < read_to || end < begin || end > length) continue;
      read_to = end;
      WordNote note;
      note.id = std::to_string(i + 1);
      note.text = story_text(story_at, length, begin, end);
      if (owners != nullptr) {
        const std::uint16_t owner = references.entry(i).u16(COMMENT_OWNER_AT, "comments");
        if (owner < owners->size()) note.author = (*owners)[owner];
      }
      read.push_back(std::move(note));
    }
    return read;
  }

  // The comment authors' names: counted 16-bit strings one after the other.
  std::vector<std::string> comment_owners() const {
    std::vector<std::string> names;
    const FcLcb where = content_.fib.comment_owners;
    if (!content_.table_stream.holds(where.fc, where.lcb)) return names;
    const Bytes owners = content_.table_stream.slice(where.fc, where.lcb, "comment authors");
    std::uint64_t position = 0;
    while (owners.holds(position, 2)) {
      const std::uint64_t count = owners.u16(position, "comment authors");
      if (!owners.holds(position + 2, 2 * count)) break;
      std::string name;
      for (std::uint64_t k = 0; k < count; ++k) {
        char32_t unit = owners.u16(position + 2 + 2 * k, "comment authors");
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < count) {
          const char32_t low = owners.u16(position + 4 + 2 * k, "comment authors");
          if (low >= 0xDC00 && low <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++k;
          }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        if (unit >= 0x20) text::append_utf8(name, unit);
      }
      names.push_back(std::move(name));
      position += 2 + 2 * count;
    }
    return names;
  }

  // Each header's and footer's text once, in the order of the sections, empty ones left out.
  std::vector<std::string> headers() {
    std::vector<std::string> texts;
    const Plc stories(content_.table_stream, content_.fib.headers, 0);
    std::uint32_t read_to = 0;
    for (std::size_t i = NOTE_SEPARATORS; i < stories.size(); ++i) {
      const std::uint32_t begin = stories.position(i);
      const std::uint32_t end = stories.position(i + 1);
      if (begin < read_to || end < begin || end > content_.fib.ccp_headers) continue;
      read_to = end;
      std::string text = story_text(headers_at_, content_.fib.ccp_headers, begin, end);
      // Word closes each story with a paragraph mark of its own, which makes no line of it.
      while (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.find_first_not_of(" \t\n") == std::string::npos) continue;
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
    return texts;
  }

  const Content& content_;
  std::vector<Piece> pieces_;
  std::uint64_t footnotes_at_ = 0;
  std::uint64_t headers_at_ = 0;
  std::uint64_t comments_at_ = 0;
  std::uint64_t endnotes_at_ = 0;
};

}  // namespace

NoteReferences::NoteReferences(const Fib& fib, const Bytes& table_stream)
    : footnotes_(table_stream, fib.footnote_references, NOTE_REFERENCE_SIZE),
      endnotes_(table_stream, fib.endnote_references, NOTE_REFERENCE_SIZE),
      comments_(table_stream, fib.comment_references, COMMENT_REFERENCE_SIZE) {}

std::optional<WordRun> NoteReferences::at(std::uint32_t cp, std::uint8_t mark) const {
  const auto note = [](WordNoteKind kind, std::size_t index) {
    WordRun run;
    run.kind = WordRun::Kind::note;
    run.note = kind;
    run.text = std::to_string(index + 1);
    return run;
  };
  if (mark == COMMENT_MARK) {
    if (const auto index = comments_.find(cp)) return note(WordNoteKind::comment, *index);
  } else if (mark == AUTOMATIC_NUMBER) {
    if (const auto index = footnotes_.find(cp)) return note(WordNoteKind::footnote, *index);
    if (const auto index = endnotes_.find(cp)) return note(WordNoteKind::endnote, *index);
  }
  return std::nullopt;
}

WordAnnotations read_annotations(const Content& content) {
  if (!content.fib.word97) return {};
  return AnnotationReader(content).read();
}

}  // namespace vellumor::formats::doc
