/*
 * Builds binary PowerPoint files in memory, record by record, and checks the slides, shape texts,
 * notes and error messages PptDocument gives for them. Small helpers nest into shapes, drawings,
 * slides and lists; PptFixture then strings the finished objects into one stream and remembers
 * their offsets, so objects must be added before the edit() that lists them, and edit() must come
 * before bytes(). Later tests patch those bytes at computed offsets to break one rule at a time.
 * The last ones read files from disk and compare the result with a .pptx twin and with the words
 * catppt prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/compound_file.h"
#include "formats/ppt_document.h"
#include "formats/ppt_edit_chain.h"
#include "formats/pptx_document.h"
#include "formats/xls_fixture.h"
#include "support/corpus_files.h"
#include "support/repository_fixtures.h"

namespace vellumor::formats {
namespace {

using testing::u16le;
using testing::u32le;
using testing::u8le;

// --- Records of a PowerPoint document stream, written the way PowerPoint lays them out. ---

std::string record(std::uint16_t type, const std::string& body, std::uint16_t instance = 0, std::uint16_t version = 0) {
  // The header is 8 bytes: version in the low 4 bits and instance in the 12 above, then type, then
  // the body's length without the header. Version 2 with instance 1 gives 0x0012. Tests that patch
  // a field therefore add 8 to a record's offset to reach its body.
  return u16le(static_cast<std::uint16_t>(version | (instance << 4))) + u16le(type) +
         u32le(static_cast<std::uint32_t>(body.size())) + body;
}
std::string container(std::uint16_t type, const std::string& children, std::uint16_t instance = 0) {
  // Version 0x0F tells a reader that the body is a run of child records instead of plain data.
  return record(type, children, instance, 0x0F);
}

// TextBytesAtom when every character fits in a byte, as PowerPoint chooses; TextCharsAtom else.
std::string text_atom(const std::string& text, bool force_wide = false) {
  // One unit above 0xFF makes the whole run wide. The é of café is 0xE9 and stays a single byte,
  // while an emoji is two surrogates, both above 0xFF. force_wide gives text that would fit in
  // bytes the 16-bit form, so both record types can be tested with ASCII.
  const std::u16string units = testing::utf16_of(text);
  const bool wide = force_wide || std::any_of(units.begin(), units.end(), [](char16_t unit) { return unit > 0xFF; });
  std::string bytes;
  for (const char16_t unit : units) bytes += wide ? u16le(unit) : u8le(static_cast<std::uint8_t>(unit));
  return record(wide ? 0x0FA0 : 0x0FA8, bytes);
}

constexpr std::uint32_t kTitleText = 0;
constexpr std::uint32_t kBodyText = 1;
constexpr std::uint32_t kNotesText = 2;
constexpr std::uint32_t kOtherText = 4;
// These go into the one-byte field after the 4-byte position in placeholder_data(). Zero is kept
// free: text_box() and picture() take it to mean that the shape is no placeholder.
constexpr std::uint8_t kTitlePlaceholder = 0x0D;
constexpr std::uint8_t kBodyPlaceholder = 0x0E;
constexpr std::uint8_t kNotesImagePlaceholder = 0x0B;
constexpr std::uint8_t kNotesBodyPlaceholder = 0x0C;

std::string text_header(std::uint32_t type) { return record(0x0F9F, u32le(type)); }
// The shape id is 1025 for each shape, so shapes here can be told apart only by their place in the
// drawing and their content.
std::string shape_atom(std::uint32_t flags) { return record(0xF00A, u32le(1025) + u32le(flags), 1, 2); }
std::string placeholder_data(std::uint8_t placeholder) {
  return container(0xF011, record(0x0BC3, u32le(0) + u8le(placeholder) + u8le(0) + u16le(0)));
}

// Shapes of a drawing.
std::string text_box(const std::string& text, std::uint32_t type = kOtherText, std::uint8_t placeholder = 0,
                     bool force_wide = false) {
  // Without a placeholder the whole 0xF011 container is left out, not written with a zero in it.
  const std::string data = placeholder != 0 ? placeholder_data(placeholder) : "";
  return container(0xF004,
                   shape_atom(0xA00) + data +
                       container(0xF00D, text_header(type) + text_atom(text, force_wide) + record(0x0FA1, "style")));
}
// Holds an index instead of text. The characters sit in the slide list of the document record, in
// the entry for the same slide, and the index counts that entry's texts from 0.
std::string listed_text_box(std::uint8_t placeholder, std::uint32_t index) {
  return container(0xF004,
                   shape_atom(0xA00) + placeholder_data(placeholder) + container(0xF00D, record(0x0F9E, u32le(index))));
}
// The header promises a text but no text record follows, which must read as an empty text and not
// as a shape without one.
std::string empty_text_box(std::uint8_t placeholder, std::uint32_t type) {
  return container(0xF004, shape_atom(0xA00) + placeholder_data(placeholder) + container(0xF00D, text_header(type)));
}
std::string picture(std::uint8_t placeholder = 0) {
  return container(0xF004, shape_atom(0xA00) + (placeholder != 0 ? placeholder_data(placeholder) : ""));
}
// The first child of a group container is the group's own shape; the members come after it. A
// reader has to skip that first shape, or each group would add one to the list.
std::string group(const std::string& members) {
  return container(0xF003, container(0xF004, shape_atom(0x201)) + members);
}

// Shape properties: 6-byte entries, then the complex ones' data.
std::string shape_options(std::uint16_t type, const std::vector<std::pair<std::uint16_t, std::string>>& complex) {
  // The entries and their data grow apart because the format wants the full table first and then
  // the data in the same order. The high bit 0x8000 marks a complex property, whose value field
  // holds the length of its data.
  std::string table;
  std::string data;
  for (const auto& [id, bytes] : complex) {
    table += u16le(static_cast<std::uint16_t>(id | 0x8000)) + u32le(static_cast<std::uint32_t>(bytes.size()));
    data += bytes;
  }
  // A plain property, 0x007F with value 0, leads the table, so the instance, which counts entries,
  // is one more than the complex ones: a single complex property gives 2.
  return record(type, u16le(0x007F) + u32le(0) + table + data, static_cast<std::uint16_t>(complex.size() + 1), 3);
}
std::string utf16_bytes(const std::string& text) {
  std::string bytes;
  for (const char16_t unit : testing::utf16_of(text)) bytes += u16le(unit);
  return bytes;
}
std::string word_art(const std::string& text) {
  // The text ends in a zero unit that counts towards the length: "Fin" takes 6 bytes plus 2, so 8.
  // The expected text has no trace of that terminator.
  return container(0xF004, shape_atom(0xA00) + shape_options(0xF00B, {{0x00C0, utf16_bytes(text) + u16le(0)}}));
}
// A table: a group whose own shape has the table property; cells are placed by child anchors.
std::string cell(const std::string& text, std::int32_t left, std::int32_t top) {
  // The order is left, top, right, bottom, for a cell 100 wide and 50 high. A cell at 100, 50 gets
  // 100, 50, 200, 100, so cells placed in steps of 100 and 50 touch without overlapping.
  const std::string anchor = u32le(static_cast<std::uint32_t>(left)) + u32le(static_cast<std::uint32_t>(top)) +
                             u32le(static_cast<std::uint32_t>(left + 100)) +
                             u32le(static_cast<std::uint32_t>(top + 50));
  return container(0xF004, shape_atom(0xA02) + record(0xF00F, anchor) +
                               container(0xF00D, text_header(kOtherText) + text_atom(text)));
}
std::string table(const std::string& cells) {
  // Apart from this second options record with property 0x03A0, the result is built like group().
  // Without it the cells would be ordinary group members, given in the order they were written.
  const std::string frame = shape_atom(0x201) + shape_options(0xF122, {{0x03A0, u16le(2) + u16le(2) + u16le(4)}});
  return container(0xF003, container(0xF004, frame) + cells);
}

std::string drawing(const std::string& shapes) {
  // The outermost group also starts with its own shape, and one more shape follows outside the
  // tree. Neither may show up among the slide's shapes: the tests compare whole lists, so an extra
  // entry would fail them.
  const std::string tree = container(0xF003, container(0xF004, shape_atom(0x5)) + shapes);
  return container(0x040C, container(0xF002, record(0xF008, u32le(2) + u32le(1025)) + tree +
                                                 container(0xF004, shape_atom(0xC00) + "")));
}
std::string slide_record(std::uint32_t notes_id, const std::string& shapes) {
  // The atom is 24 bytes with the notes id at offset 16; zero there means that the slide has no
  // notes page.
  const std::string atom = u32le(0) + std::string(8, '\0') + u32le(0x80000000) + u32le(notes_id) + u16le(0) + u16le(0);
  return container(0x03EE, record(0x03EF, atom, 0, 2) + drawing(shapes));
}
std::string notes_record(std::uint32_t slide_id, const std::string& shapes) {
  // The page names its slide in turn, so the link runs both ways and a test can make the two ends
  // disagree.
  return container(0x03F0, record(0x03F1, u32le(slide_id) + u16le(0) + u16le(0), 0, 1) + drawing(shapes));
}

struct ListedText {
  std::uint32_t type;
  std::string text;
};
// The persist id leads to the record through the persist directory, while the slide id is the name
// that notes pages refer to. The position in texts is the index that listed_text_box() stores.
struct ListEntry {
  std::uint32_t persist_id;
  std::uint32_t slide_id;
  std::vector<ListedText> texts;
};
std::string slide_list(std::uint16_t instance, const std::vector<ListEntry>& entries) {
  std::string children;
  for (const auto& entry : entries) {
    // The entry's texts follow this record as its siblings, not inside it, so they belong to the
    // entry until the next 0x03F3 record begins. Instance 0 of the list is used for slides and 2
    // for notes.
    children +=
        record(0x03F3, u32le(entry.persist_id) + u32le(0) + u32le(static_cast<std::uint32_t>(entry.texts.size())) +
                           u32le(entry.slide_id) + u32le(0));
    for (const auto& text : entry.texts) children += text_header(text.type) + text_atom(text.text);
  }
  return container(0x0FF0, children, instance);
}
std::string document_record(const std::string& lists) {
  return container(0x03E8, record(0x03E9, std::string(40, '\0'), 0, 1) + lists);
}

// Goes into the Current User stream. The second value alone is enough to have a file refused as
// password-protected.
constexpr std::uint32_t kPlainToken = 0xE391C05F;
constexpr std::uint32_t kEncryptedToken = 0xF3D1C4DF;

// A document stream built object by object; each edit writes the persist directory of the objects
// added since the one before, then its UserEditAtom.
class PptFixture {
 public:
  PptFixture& object(std::uint32_t persist_id, const std::string& bytes) {
    // The offset is taken before the bytes are appended, so it points at the object's own header.
    // An id may be used again after an edit(); the newer offset then wins.
    pending_.emplace_back(persist_id, static_cast<std::uint32_t>(stream_.size()));
    stream_ += bytes;
    return *this;
  }
  PptFixture& edit(std::optional<std::uint32_t> crypt_session_id = std::nullopt) {
    // The directory goes in first because the edit record has to hold its offset.
    const auto directory_offset = static_cast<std::uint32_t>(stream_.size());
    std::string directory;
    // An entry packs the id into the low 20 bits and the number of offsets above them. Each object
    // gets its own entry with one offset, so id 10 becomes 0x0010000A followed by 4 bytes.
    for (const auto& [id, offset] : pending_) directory += u32le(id | (1u << 20)) + u32le(offset);
    stream_ += record(0x1772, directory);
    pending_.clear();
    // Zero ends the chain: the first edit has none before it.
    const auto previous = edits_.empty() ? 0u : edits_.back();
    edits_.push_back(static_cast<std::uint32_t>(stream_.size()));
    // The previous edit's offset lands at body offset 8 and the directory's at 12; the tests patch
    // both places, so a change to this layout has to be carried over to them.
    std::string body = u32le(256) + u16le(0x1599) + u8le(0) + u8le(3) + u32le(previous) + u32le(directory_offset) +
                       u32le(1) + u32le(200) + u16le(1) + u16le(0);
    // The optional field makes the body 32 bytes instead of 28, so the record's length shows
    // whether it is present.
    if (crypt_session_id) body += u32le(*crypt_session_id);
    stream_ += record(0x0FF5, body);
    return *this;
  }
  // Writable on purpose: tests overwrite bytes in place. Replacements must keep the length, or the
  // recorded offsets no longer fit.
  std::string& stream() { return stream_; }
  const std::vector<std::uint32_t>& edits() const { return edits_; }

  static std::string current_user(std::uint32_t edit_offset, std::uint32_t token = kPlainToken,
                                  std::uint16_t file_version = 0x03F4, std::uint8_t major = 3) {
    const std::string name = "Tester";
    // The token is at body offset 4 and the offset of the newest edit at 8. The name has a
    // variable length, so its size comes before it.
    return record(0x0FF6, u32le(0x14) + u32le(token) + u32le(edit_offset) +
                              u16le(static_cast<std::uint16_t>(name.size())) + u16le(file_version) + u8le(major) +
                              u8le(0) + u16le(0) + name + u32le(8));
  }
  std::string bytes(std::uint32_t token = kPlainToken) const {
    // Needs at least one edit(), since back() on an empty vector is undefined. Objects added after
    // the last edit() are in the stream but in no directory.
    return testing::CompoundFixture()
        .stream("Current User", current_user(edits_.back(), token))
        .stream("PowerPoint Document", stream_)
        .bytes();
  }

 private:
  std::string stream_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending_;
  std::vector<std::uint32_t> edits_;
};

// A slide: the shapes of its drawing, the texts its list entry keeps, and an optional notes page.
struct SlideFixture {
  std::string shapes;
  std::vector<ListedText> listed = {};
  // No value means no notes page at all; an empty string means a page whose drawing has no shapes
  // of its own.
  std::optional<std::string> notes_shapes = std::nullopt;
  std::vector<ListedText> notes_listed = {};
};

// The ranges keep ids apart: slides start at 10 and notes at 100 in the persist directory, so a
// fixture can hold 90 slides before they meet. Slide and notes ids start at 256 and 512, so mixing
// up the two kinds of id finds nothing.
constexpr std::uint32_t kDocumentId = 1;
std::uint32_t slide_persist_id(std::size_t index) { return 10 + static_cast<std::uint32_t>(index); }
std::uint32_t notes_persist_id(std::size_t index) { return 100 + static_cast<std::uint32_t>(index); }
std::uint32_t slide_id(std::size_t index) { return 256 + static_cast<std::uint32_t>(index); }
std::uint32_t notes_id(std::size_t index) { return 512 + static_cast<std::uint32_t>(index); }

std::string document_for(const std::vector<SlideFixture>& slides) {
  std::vector<ListEntry> slide_entries;
  std::vector<ListEntry> notes_entries;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    slide_entries.push_back({slide_persist_id(i), slide_id(i), slides[i].listed});
    // Only slides with a page get an entry, but it keeps the slide's index: if only the third
    // slide has notes, the single entry has persist id 102 and notes id 514.
    if (slides[i].notes_shapes) notes_entries.push_back({notes_persist_id(i), notes_id(i), slides[i].notes_listed});
  }
  return document_record(slide_list(0, slide_entries) + slide_list(2, notes_entries));
}

// The objects of the slides, written in reverse so that only the slide list gives their order.
PptFixture presentation(const std::vector<SlideFixture>& slides) {
  PptFixture fixture;
  fixture.object(kDocumentId, document_for(slides));
  // The test comes before the decrement, so k runs from size - 1 down to 0 and an empty list skips
  // the loop, although the type is unsigned.
  for (std::size_t k = slides.size(); k-- > 0;) {
    const auto& slide = slides[k];
    fixture.object(slide_persist_id(k), slide_record(slide.notes_shapes ? notes_id(k) : 0, slide.shapes));
    if (slide.notes_shapes) fixture.object(notes_persist_id(k), notes_record(slide_id(k), *slide.notes_shapes));
  }
  return fixture;
}

std::uint32_t u32_in(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Starts at the last byte because the value is little-endian: 5F C0 91 E3 gives 0xE391C05F.
  for (std::size_t k = 4; k-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

std::vector<SlideText> read_all(const PptDocument& document) {
  std::vector<SlideText> slides;
  for (std::size_t i = 0; i < document.slide_count(); ++i) slides.push_back(document.slide(i));
  return slides;
}
// The document is a temporary that ends with this statement; the slides returned are values that
// are used after it is gone.
std::vector<SlideText> read_all(const std::string& bytes) { return read_all(*PptDocument::from_bytes(bytes)); }

std::vector<std::string> texts_of(const SlideText& slide) {
  std::vector<std::string> texts;
  // The marker keeps a shape without a text body apart from one whose text is empty, which a plain
  // copy of the text would hide.
  for (const auto& shape : slide.shapes) texts.push_back(shape.has_text_body ? shape.text : "<no text body>");
  return texts;
}

std::string reason_for(const std::string& bytes) {
  try {
    // Reads each slide as well, so an error that shows up only after opening is caught too.
    // Exceptions of other types pass through and fail the test.
    read_all(bytes);
  } catch (const PptError& error) {
    return error.what();
  }
  return "read without complaint";
}

// --- Slides and shapes ---

struct ShapeCase {
  const char* what;
  SlideFixture slide;
  std::vector<std::string> expected;  // each shape's text, "<no text body>" for a shape without one
};

TEST(PptDocument, ShapesGiveTheirTextsInDrawingOrder) {
  // A carriage return and a vertical tab both become a newline, and a lone surrogate becomes
  // U+FFFD, the bytes EF BF BD. Some literals are split because a hex escape takes in as many hex
  // digits as follow: "\xBDB" would be one escape. The table's cells sort by top, then left: a at
  // 0,0, b at 100,0, c at 0,50, d at 100,50.
  const std::vector<ShapeCase> cases = {
      {"8-bit text (TextBytesAtom) is Latin-1", {text_box("Grüße, café")}, {"Grüße, café"}},
      {"UTF-16 text (TextCharsAtom) with a pair of surrogates", {text_box("日本語 тест 😀")}, {"日本語 тест 😀"}},
      {"ASCII kept as UTF-16 too", {text_box("plain", kOtherText, 0, true)}, {"plain"}},
      {"paragraph marks and line breaks", {text_box("one\rtwo\vthree\r")}, {"one\ntwo\nthree\n"}},
      {"control characters dropped, tabs kept", {text_box(std::string("a\x01") + "b\tc\x7F")}, {"ab\tc"}},
      {"a surrogate without its partner",
       {container(0xF004, container(0xF00D, text_header(kOtherText) +
                                                record(0x0FA0, u16le(0x41) + u16le(0xD800) + u16le(0x42))))},
       {"A\xEF\xBF\xBD"
        "B"}},
      {"placeholders show the slide list's texts by index",
       {listed_text_box(kTitlePlaceholder, 0) + listed_text_box(kBodyPlaceholder, 1),
        {{kTitleText, "Agenda"}, {kBodyText, "First\rSecond"}}},
       {"Agenda", "First\nSecond"}},
      {"the drawing's order, not the list's",
       {listed_text_box(kBodyPlaceholder, 1) + text_box("box") + listed_text_box(kTitlePlaceholder, 0),
        {{kTitleText, "Title"}, {kBodyText, "Body"}}},
       {"Body", "box", "Title"}},
      {"an index past the slide's texts gives an empty text body",
       {listed_text_box(kBodyPlaceholder, 5), {{kTitleText, "only"}}},
       {""}},
      {"a text box with a header and no characters", {empty_text_box(kBodyPlaceholder, kBodyText)}, {""}},
      {"pictures have no text body", {picture() + text_box("caption")}, {"<no text body>", "caption"}},
      {"a group gives its members' texts in place, nested groups too",
       {text_box("before") + group(text_box("a") + picture() + group(text_box("b"))) + text_box("after")},
       {"before", "a", "b", "after"}},
      {"a group without text is one shape without a text body", {group(picture() + picture())}, {"<no text body>"}},
      {"a table's cells row by row, though written last cell first",
       {table(cell("d", 100, 50) + cell("c", 0, 50) + cell("b", 100, 0) + cell("a", 0, 0))},
       {"a", "b", "c", "d"}},
      {"WordArt's text from its shape property", {word_art("Fin") + text_box("box")}, {"Fin", "box"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const auto slides = read_all(presentation({test.slide}).edit().bytes());
    // A wrong count ends the whole test, later cases included, because indexing an empty list
    // would be undefined.
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(texts_of(slides[0]), test.expected);
    EXPECT_FALSE(slides[0].has_notes_page);
  }
}

TEST(PptDocument, SlidesComeInTheSlideListsOrder) {
  // presentation() writes the slide records last to first.
  const auto slides =
      read_all(presentation({{text_box("first")}, {text_box("second")}, {text_box("third")}}).edit().bytes());
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(texts_of(slides[0]), std::vector<std::string>{"first"});
  EXPECT_EQ(texts_of(slides[1]), std::vector<std::string>{"second"});
  EXPECT_EQ(texts_of(slides[2]), std::vector<std::string>{"third"});
}

TEST(PptDocument, AnEmptyPresentationHasNoSlides) {
  // The document record still has its slide list, only without entries.
  EXPECT_EQ(PptDocument::from_bytes(presentation({}).edit().bytes())->slide_count(), 0u);
}

// --- Notes ---

struct NotesCase {
  // The page and its text are expected separately: a page may exist without a body, which leaves
  // notes without a value, while an empty body gives an empty string.
  const char* what;
  SlideFixture slide;
  bool has_notes_page;
  std::optional<std::string> notes;
};

TEST(PptDocument, NotesAreTheNotesPagesBodyText) {
  // Comes first on each notes page below, so taking the page's first shape as the notes would
  // fail. Without a body placeholder, the text type decides: "Unplaced notes" has kNotesText and
  // counts, "a label" has kOtherText and does not.
  const std::string image = picture(kNotesImagePlaceholder);
  const std::vector<NotesCase> cases = {
      {"the body placeholder's own text, not the slide image's",
       {text_box("slide"), {}, image + text_box("Say this\rThen that", kNotesText, kNotesBodyPlaceholder)},
       true,
       "Say this\nThen that"},
      {"the body placeholder's text kept in the notes list",
       {text_box("slide"), {}, image + listed_text_box(kNotesBodyPlaceholder, 0), {{kNotesText, "Listed notes"}}},
       true,
       "Listed notes"},
      {"an empty body placeholder",
       {text_box("slide"), {}, image + empty_text_box(kNotesBodyPlaceholder, kNotesText)},
       true,
       ""},
      {"a notes text box without a placeholder",
       {text_box("slide"), {}, image + text_box("Unplaced notes", kNotesText)},
       true,
       "Unplaced notes"},
      {"a notes page without a body", {text_box("slide"), {}, image + text_box("a label")}, true, std::nullopt},
      {"no notes page", {text_box("slide")}, false, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const auto slides = read_all(presentation({test.slide}).edit().bytes());
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(texts_of(slides[0]), std::vector<std::string>{"slide"});
    EXPECT_EQ(slides[0].has_notes_page, test.has_notes_page);
    EXPECT_EQ(slides[0].notes_text, test.notes);
  }
}

TEST(PptDocument, ANotesIdWithoutANotesPageLeavesTheSlideReadable) {
  PptFixture fixture;
  // The slide asks for notes id 519, but the notes list is empty. The broken link costs only the
  // notes, not the slide.
  fixture.object(kDocumentId, document_for({{""}}))
      .object(slide_persist_id(0), slide_record(notes_id(7), text_box("still here")))
      .edit();
  const auto slides = read_all(fixture.bytes());
  ASSERT_EQ(slides.size(), 1u);
  EXPECT_EQ(texts_of(slides[0]), std::vector<std::string>{"still here"});
  EXPECT_FALSE(slides[0].has_notes_page);
}

TEST(PptDocument, RecordsNamedMoreThanOnceAreReadForOneSlideOnly) {
  // Crafted files that name one record from many places would make each slide read it again.
  PptFixture fixture;
  // The persist ids are 10, 11, 10, 12 and the slide ids 256, 257, 258, 257. The third entry
  // repeats a record and the fourth repeats an id, so two slides remain.
  const std::vector<ListEntry> slides = {{slide_persist_id(0), slide_id(0), {}},
                                         {slide_persist_id(1), slide_id(1), {}},
                                         {slide_persist_id(0), slide_id(2), {}},   // the first slide's record
                                         {slide_persist_id(2), slide_id(1), {}}};  // the second slide's id
  const std::vector<ListEntry> notes = {{notes_persist_id(0), notes_id(0), {}}};
  const std::string notes_shapes = text_box("for the second slide", kNotesText, kNotesBodyPlaceholder);
  // Both slides claim notes id 512, while the page itself names slide 257. The page's own
  // statement settles it, otherwise the first slide to ask would get the notes.
  fixture.object(kDocumentId, document_record(slide_list(0, slides) + slide_list(2, notes)))
      .object(slide_persist_id(0), slide_record(notes_id(0), text_box("one")))
      .object(slide_persist_id(1), slide_record(notes_id(0), text_box("two")))
      .object(slide_persist_id(2), slide_record(0, text_box("three")))
      .object(notes_persist_id(0), notes_record(slide_id(1), notes_shapes))
      .edit();
  const auto read = read_all(fixture.bytes());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(texts_of(read[0]), std::vector<std::string>{"one"});
  EXPECT_FALSE(read[0].has_notes_page);  // the page names the second slide as its own
  EXPECT_EQ(texts_of(read[1]), std::vector<std::string>{"two"});
  EXPECT_EQ(read[1].notes_text, "for the second slide");
}

// --- Edits ---

TEST(PptDocument, TheNewestEditDecidesWhereEachObjectIs) {
  // This has to be a copy: edit() returns a reference into a temporary that ends with the
  // statement.
  auto fixture = presentation({{text_box("old first")}, {text_box("second")}}).edit();
  // A later save rewrites the first slide and adds a third: new records, a directory of just
  // those, and an edit pointing back at the first.
  std::vector<SlideFixture> three = {{text_box("new first")}, {text_box("second")}, {text_box("third")}};
  // The second directory lists ids 1, 10 and 12. Id 11, the unchanged second slide, is found only
  // by following the chain back to the first edit, and the old offset for id 10 must not replace
  // the new one.
  fixture.object(kDocumentId, document_for(three))
      .object(slide_persist_id(0), slide_record(0, three[0].shapes))
      .object(slide_persist_id(2), slide_record(0, three[2].shapes))
      .edit();
  const auto slides = read_all(fixture.bytes());
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(texts_of(slides[0]), std::vector<std::string>{"new first"});
  EXPECT_EQ(texts_of(slides[1]), std::vector<std::string>{"second"});
  EXPECT_EQ(texts_of(slides[2]), std::vector<std::string>{"third"});
}

TEST(PptDocument, ADamagedCurrentUserStreamFallsBackToTheLastEditInTheStream) {
  auto fixture = presentation({{text_box("found anyway")}}).edit();
  // The stream holds no usable offset, so the newest edit has to be found in the document stream
  // itself.
  const std::string bytes = testing::CompoundFixture()
                                .stream("Current User", "\xFE\xFF property set, not a current-user record")
                                .stream("PowerPoint Document", fixture.stream())
                                .bytes();
  const auto slides = read_all(bytes);
  ASSERT_EQ(slides.size(), 1u);
  EXPECT_EQ(texts_of(slides[0]), std::vector<std::string>{"found anyway"});
}

TEST(PptDocument, ASlideRecordCutByTheStreamsEndKeepsWhatItHas) {
  PptFixture fixture;
  fixture.object(kDocumentId, document_for({{""}}));
  std::string slide = slide_record(0, text_box("kept"));
  // The slide claims far more than the stream holds.
  slide.replace(4, 4, u32le(0x7FFFFFF0));
  // The claimed length also takes in the directory and the edit record written after the slide.
  // They must add nothing to its text.
  fixture.object(slide_persist_id(0), slide).edit();
  const auto slides = read_all(fixture.bytes());
  ASSERT_EQ(slides.size(), 1u);
  EXPECT_EQ(texts_of(slides[0]), std::vector<std::string>{"kept"});
}

// --- Files that cannot be read ---

TEST(PptDocument, FilesThatCannotBeReadSayWhy) {
  // No edit has been made yet, so the objects are still pending. Each broken file starts from its
  // own copy and leaves this one unchanged.
  const auto plain = presentation({{text_box("x")}});
  const auto one_edit = [&] { return PptFixture(plain).edit(); };

  auto looping = one_edit();
  looping.object(kDocumentId, document_for({{text_box("x")}})).edit();
  // The first edit's offsetLastEdit points at the newest: the chain loops.
  looping.stream().replace(looping.edits()[0] + 8 + 8, 4, u32le(looping.edits()[1]));

  auto shared_directory = one_edit();
  // With nothing pending, this edit gets an empty directory at an offset of its own; its directory
  // field is then overwritten with the first edit's, copied as raw bytes.
  shared_directory.edit();
  const std::uint32_t newest = shared_directory.edits()[1];
  const std::string first_directory = shared_directory.stream().substr(shared_directory.edits()[0] + 8 + 12, 4);
  shared_directory.stream().replace(newest + 8 + 12, 4, first_directory);

  auto encrypted_session = PptFixture(plain);
  // The Current User token stays the plain one here, so the session id in the edit record is the
  // only sign of encryption.
  encrypted_session.object(50, container(0x2F14, "encryption header")).edit(50);

  auto no_document = PptFixture();
  // The directory knows id 10 but not kDocumentId.
  no_document.object(slide_persist_id(0), slide_record(0, text_box("x"))).edit();

  auto bad_directory = one_edit();
  // The directory's last entry (document, then slide) claims two offsets and has room for one.
  const std::uint32_t directory = u32_in(bad_directory.stream(), bad_directory.edits()[0] + 8 + 12);
  // Past the 8-byte header and the document's 8-byte entry lies the slide's. Its first word
  // becomes 0x0020000A, which claims 8 bytes of offsets where 4 are left.
  bad_directory.stream().replace(directory + 8 + 8, 4, u32le(slide_persist_id(0) | (2u << 20)));

  const std::string good = one_edit().bytes();
  auto with_current_user = [](const PptFixture& fixture, const std::string& current_user) {
    return testing::CompoundFixture()
        .stream("Current User", current_user)
        .stream("PowerPoint Document", PptFixture(fixture).stream())
        .bytes();
  };
  const auto edited = one_edit();

  // Offset 0x7FFFFFF0 lies past the end of the stream, while offset 0 is inside it but holds the
  // document record; both count as a missing edit. Half of a good file stands for a cut-off
  // download, and the zip signature needs its length given because the literal is joined as a
  // std::string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {looping.bytes(), "the chain of user edits loops"},
      {shared_directory.bytes(), "two user edits share a persist directory"},
      {bad_directory.bytes(), "a persist directory entry runs past its record"},
      {with_current_user(edited, PptFixture::current_user(0x7FFFFFF0)), "a user edit record is missing"},
      {with_current_user(edited, PptFixture::current_user(0)), "a user edit record is missing"},
      {edited.bytes(kEncryptedToken), "file is password-protected"},
      {encrypted_session.bytes(), "file is password-protected"},
      {testing::CompoundFixture().stream("EncryptedPackage", "sealed").stream("EncryptionInfo", "x").bytes(),
       "file is password-protected"},
      {with_current_user(edited, PptFixture::current_user(edited.edits()[0], kPlainToken, 0x03F3, 2)),
       "PowerPoint 95 presentation not supported"},
      {testing::CompoundFixture().stream("PP40", "old").bytes(), "PowerPoint 4.0 presentation not supported"},
      {no_document.bytes(), "the document record is not in the persist directory"},
      {testing::CompoundFixture().stream("WordDocument", "a letter").bytes(), "it holds a Word document"},
      {testing::CompoundFixture().stream("Workbook", "a table").bytes(), "it holds an Excel workbook"},
      {testing::CompoundFixture().stream("Contents", "something else").bytes(), "holds no PowerPoint document"},
      {testing::CompoundFixture().stream("PowerPoint Document", std::string(64, '\0')).bytes(), "no user edit record"},
      {good.substr(0, good.size() / 2), "not a valid .ppt file"},
      {"", "the file is empty"},
      {std::string("PK\x03\x04", 4) + "zip", "zip package"},
      {"<html>", "not a compound file"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    const std::string said = reason_for(bytes);
    // The reason has to be part of the message, not all of it, so the surrounding words may
    // change.
    EXPECT_NE(said.find(reason), std::string::npos) << said;
  }
}

// --- Files on disk: one made by LibreOffice from a .pptx that is kept beside it ---

std::string notes_or_empty(const SlideText& slide) {
  // Treats no page, a page without a body and an empty body alike, so the two formats are compared
  // by their notes text and not by which pages they store.
  return slide.has_notes_page && slide.notes_text ? *slide.notes_text : "";
}

TEST(PptDocument, AFileMadeByLibreOfficeReadsLikeThePptxItWasMadeFrom) {
  const PptDocument ppt(testing::repository_fixture("ppt/libreoffice_three_slides.ppt"));
  const PptxDocument pptx(testing::repository_fixture("ppt/libreoffice_three_slides.pptx"));
  // The fixed number keeps the comparison from passing when both readers find nothing.
  ASSERT_EQ(ppt.slide_count(), 3u);
  ASSERT_EQ(ppt.slide_count(), pptx.slide_count());
  for (std::size_t i = 0; i < ppt.slide_count(); ++i) {
    SCOPED_TRACE("slide " + std::to_string(i + 1));
    const SlideText ours = ppt.slide(i);
    const SlideText theirs = pptx.slide(i);
    EXPECT_EQ(texts_of(ours), texts_of(theirs));
    EXPECT_EQ(notes_or_empty(ours), notes_or_empty(theirs));
  }
  const SlideText first = ppt.slide(0);
  // Agreement alone could hide a mistake both readers share, so the texts are spelled out as well.
  // The extra parentheses stop the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(texts_of(first), (std::vector<std::string>{"Quarterly review",
                                                       "First point\nSecond point\nwith a line break\nThird point"}));
  EXPECT_EQ(first.notes_text, "Speaker notes here\nSecond notes paragraph");
  EXPECT_EQ(texts_of(ppt.slide(1)), (std::vector<std::string>{"Grüße aus Köln", "日本語 текст ✓"}));
}

TEST(PptDocument, OpensTheSameFromAFileAndFromMemory) {
  const auto path = testing::repository_fixture("ppt/libreoffice_three_slides.ppt");
  std::ifstream in(path, std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PptDocument from_file(path);
  const auto from_memory = PptDocument::from_bytes(bytes);
  const auto a = read_all(from_file);
  const auto b = read_all(*from_memory);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(texts_of(a[i]), texts_of(b[i]));
    EXPECT_EQ(a[i].notes_text, b[i].notes_text);
  }
  // A missing file has to surface as PptError, like damaged content does.
  EXPECT_THROW(PptDocument(path.parent_path() / "no such file.ppt"), PptError);
}

// --- The shared corpus, against catppt ---

std::string command_output(const std::string& command) {
  std::string output;
  // pclose runs when the pointer goes out of scope, but not for a null pipe. The command's exit
  // status is not looked at: the caller gets whatever was printed, which may be nothing.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), count);
  return output;
}

std::map<std::string, std::size_t> word_counts(const std::string& text) {
  std::map<std::string, std::size_t> counts;
  // Splits at whitespace only, so punctuation stays attached: "point," and "point" are two
  // different words. Both sides are counted this way.
  std::istringstream words(text);
  std::string word;
  while (words >> word) ++counts[word];
  return counts;
}

std::string all_text(const PptDocument& document) {
  std::string text;
  for (const auto& slide : read_all(document)) {
    // The newline keeps the last word of one shape from running into the first of the next. A
    // shape without text adds just a blank line, which the word count ignores.
    for (const auto& shape : slide.shapes) text += shape.text + "\n";
    if (slide.notes_text) text += *slide.notes_text + "\n";
  }
  return text;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // one and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How many saves the file holds: PowerPoint's fast save appends each save's changed records as a
// new user edit and leaves the older records in place.
std::size_t saves_in(const std::filesystem::path& path) {
  using namespace std::string_view_literals;
  const auto container = CompoundFile::open(path);
  const std::array current_user_name = {"Current User"sv};
  const std::array document_name = {"PowerPoint Document"sv};
  const auto current_user = container->open_stream(current_user_name);
  const auto source = container->open_stream(document_name);
  // Zero means that the number of saves is unknown. The caller counts only files with exactly one,
  // so these stay out of the checked ratio.
  if (!current_user || !source) return 0;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(current_user->size(), 1024)));
  // Shrinks the buffer to the bytes really read, so the parser does not take leftover zeros for
  // content.
  head.resize(current_user->read_at(0, head));
  const auto newest = ppt::newest_edit_from_current_user(head);
  if (!newest) return 0;
  const ppt::DocumentStream stream(*source);
  return ppt::read_edit_chain(stream, *newest).edit_count;
}

TEST(PptDocument, CorpusTextHoldsTheWordsCatpptFinds) {
  const auto files = testing::corpus_files("ppt", ".ppt");
  if (files.empty()) GTEST_SKIP() << "corpus folder ppt missing (" << testing::corpus_dir() << ")";
  if (std::system("command -v catppt >/dev/null 2>&1") != 0) GTEST_SKIP() << "catppt is not installed";
  // catppt prints every text record of the stream, so a file saved several times gives it the
  // text of each earlier save as well: its words are printed for those files but cannot be
  // counted against ours, which are the newest save's alone.
  std::size_t found_total = 0;
  std::size_t words_total = 0;
  std::size_t found_once_saved = 0;
  std::size_t words_once_saved = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string ours;
    try {
      ours = all_text(PptDocument(path));
    } catch (const PptError& error) {
      // A file that cannot be read fails the test but not the loop; it is left out of the totals.
      ADD_FAILURE() << error.what();
      continue;
    }
    const auto theirs = word_counts(command_output("catppt -d utf-8 " + shell_quoted(path.string()) + " 2>/dev/null"));
    const auto mine = word_counts(ours);
    std::size_t found = 0;
    std::size_t words = 0;
    for (const auto& [word, count] : theirs) {
      words += count;
      const auto match = mine.find(word);
      // Repeats count only as often as both sides have them: if catppt prints a word 3 times and
      // ours has it twice, 2 of 3 are found. Extra words of ours do not lower the result, as this
      // measures recall alone.
      found += match == mine.end() ? 0 : std::min(count, match->second);
    }
    const std::size_t saves = saves_in(path);
    found_total += found;
    words_total += words;
    if (saves == 1) {
      found_once_saved += found;
      words_once_saved += words;
    }
    // The name is padded and also cut to 50 bytes, which keeps the columns aligned.
    std::printf("  %-50.50s %6zu / %6zu catppt words found%s\n", path.filename().string().c_str(), found, words,
                saves == 1 ? "" : (" (saved " + std::to_string(saves) + " times: not counted)").c_str());
  }
  const auto ratio = [](std::size_t part, std::size_t whole) {
    // With no words to find, the ratio is 1, which avoids dividing by zero.
    return whole == 0 ? 1.0 : static_cast<double>(part) / static_cast<double>(whole);
  };
  std::printf("  word recall against catppt, every file:      %zu / %zu = %.4f\n", found_total, words_total,
              ratio(found_total, words_total));
  std::printf("  word recall against catppt, files saved once: %zu / %zu = %.4f\n", found_once_saved, words_once_saved,
              ratio(found_once_saved, words_once_saved));
  // Of 1000 words in files saved once, at most 20 may be missing. The figure for every file is
  // only printed.
  EXPECT_GE(ratio(found_once_saved, words_once_saved), 0.98);
}

TEST(PptDocument, BadCorpusFilesEndInTextOrAReason) {
  const auto files = testing::corpus_files("bad", ".ppt");
  if (files.empty()) GTEST_SKIP() << "corpus folder bad missing (" << testing::corpus_dir() << ")";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    try {
      const PptDocument document(path);
      // Both endings are accepted, a full read or a PptError with a message. An exception of
      // another type leaves the loop and fails the test.
      read_all(document);
    } catch (const PptError& error) {
      EXPECT_FALSE(std::string(error.what()).empty());
    }
    if (path.filename().string().find("Password_Protected") != std::string::npos) {
      // The braces are needed: PptDocument(path) as a statement would declare a variable named
      // path instead of opening the file. For these files a clean read is not enough, the
      // constructor itself has to throw.
      EXPECT_THROW(PptDocument{path}, PptError);
    }
  }
}

}  // namespace
}  // namespace vellumor::formats
