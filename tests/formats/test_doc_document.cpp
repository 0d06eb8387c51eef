/*
 * Reads Word binary documents with DocDocument and compares what its handler receives, written out
 * as one string, with the expected text. Most documents are built in memory by DocFixture; the
 * small helpers write the raw bytes of row definitions, list tables and note tables that go into
 * it. Recorder takes the plain calls and PartsRecorder the detailed ones, reached through body_of
 * and parts_of. The later tests damage those bytes, or the bytes of stored files, and expect less
 * content or a DocError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "formats/doc_document.h"
#include "formats/docx_document.h"
#include "formats/fixtures/doc/doc_fixture.h"
#include "formats/zip_archive.h"
#include "support/repository_fixtures.h"

namespace vellumor {
namespace {

using formats::DocDocument;
using formats::DocError;
using formats::WordPicture;
using formats::WordTable;
using testing::cell_mark;
using testing::DocFixture;
using testing::DocMark;
using testing::row_mark;
using testing::styled;

// The body as one text: "[Style] text" for each paragraph, "<a|b><c|d>" for a table's rows.
class Recorder final : public formats::WordBodyHandler {
 public:
  // Each block ends in one newline. A line break inside a paragraph therefore shows as a second
  // line without brackets, and an empty paragraph as "[Normal] " with its trailing space.
  void paragraph(std::string_view text, std::string_view style_name) override {
    out_ += "[" + std::string(style_name) + "] " + std::string(text) + "\n";
  }
  void table(WordTable table) override {
    for (const auto& row : table.rows) {
      out_ += "<";
      // Empty cells still get their separators, so the number of columns can be read from the
      // text: a row of "", "c", "c", "" comes out as "<|c|c|>".
      for (std::size_t i = 0; i < row.size(); ++i) out_ += (i > 0 ? "|" : "") + row[i];
      out_ += ">";
    }
    out_ += "\n";
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

// Taking the common source type lets the .doc and the .docx reader go through the same recorder,
// so their texts can be compared directly.
std::string body_of(const formats::WordBodySource& source) {
  Recorder recorder;
  source.read_body(recorder);
  return recorder.text();
}

// The document is a temporary that lives until the body has been read; the text is returned as a
// copy and does not depend on it.
std::string body_of(const DocFixture& fixture) { return body_of(*DocDocument::from_bytes(fixture.bytes())); }

// The body is read as well as the document opened, so a refusal counts at either stage. Only
// DocError is caught; another exception type escapes and fails the test that called.
std::string reason_for(const std::string& bytes) {
  try {
    body_of(*DocDocument::from_bytes(bytes));
  } catch (const DocError& error) {
    return error.what();
  }
  return "read without complaint";
}

// The parts as one text: "(•0) " or "(1.2) " before a bullet or numbered item of that level, "(-) "
// before a paragraph whose numbering is off; runs as **bold**, _italic_, [text](link) and ^f1, ^e1,
// ^c1 for a footnote, endnote or comment, !source for a picture; a table's rows as <cell|cell>, "^" marking a covered
// cell and "/" setting a cell's paragraphs apart.
class PartsRecorder final : public formats::WordBodyHandler {
 public:
  // The plain calls leave a visible marker, so a source that ignores wants_parts and makes them
  // anyway fails the comparison instead of passing unnoticed.
  void paragraph(std::string_view, std::string_view) override { out_ += "(a paragraph without parts)\n"; }
  void table(WordTable) override { out_ += "(a table without parts)\n"; }
  bool wants_parts() const override { return true; }
  void paragraph_parts(std::string_view, const formats::WordParagraphParts& parts) override {
    out_ += describe(parts) + "\n";
  }
  void table_parts(WordTable, formats::WordTableParts parts) override {
    for (const auto& row : parts.rows) {
      out_ += "<";
      for (std::size_t i = 0; i < row.size(); ++i) {
        // A covered cell still prints its paragraphs after the "^", so content left in one would
        // show up. The conversion to std::string is needed because two character pointers cannot
        // be added.
        out_ += (i > 0 ? "|" : "") + std::string(row[i].covered ? "^" : "");
        for (std::size_t k = 0; k < row[i].paragraphs.size(); ++k) out_ += (k > 0 ? "/" : "") + describe(row[i].paragraphs[k]);
      }
      out_ += ">";
    }
    out_ += "\n";
  }
  const std::string& text() const { return out_; }

 private:
  // Levels count from 0, so "(1.0) " is a numbered item of the outermost level. A kind that is
  // none of the three adds no prefix, which is how both a paragraph outside lists and one whose
  // list cannot be resolved appear.
  static std::string describe(const formats::WordParagraphParts& parts) {
    using Kind = formats::WordListItem::Kind;
    std::string out;
    if (parts.list.kind == Kind::none) out += "(-) ";
    if (parts.list.kind == Kind::bullet) out += "(•" + std::to_string(parts.list.level) + ") ";
    if (parts.list.kind == Kind::number) out += "(1." + std::to_string(parts.list.level) + ") ";
    for (const formats::WordRun& run : parts.runs) {
      // Notes and pictures skip the emphasis and link handling below, so a bold or linked note
      // mark looks the same as a plain one.
      if (run.kind == formats::WordRun::Kind::note) {
        out += run.note == formats::WordNoteKind::footnote ? "^f" : run.note == formats::WordNoteKind::endnote ? "^e" : "^c";
        out += run.text;
        continue;
      }
      if (run.kind == formats::WordRun::Kind::picture) {
        out += "!" + run.text;
        continue;
      }
      std::string text = run.text;
      // The wrapping order is fixed: bold innermost, then italic, then the link. Each run is
      // wrapped by itself, so two neighbouring runs of equal emphasis would show as "**a****b**",
      // which lets the tests see whether the reader joined them.
      if (run.bold) text = "**" + text + "**";
      if (run.italic) text = "_" + text + "_";
      if (!run.link.empty()) text = "[" + text + "](" + run.link + ")";
      out += text;
    }
    return out;
  }

  std::string out_;
};

std::string parts_of(const formats::WordBodySource& source) {
  PartsRecorder recorder;
  source.read_body(recorder);
  return recorder.text();
}

std::string parts_of(const DocFixture& fixture) { return parts_of(*DocDocument::from_bytes(fixture.bytes())); }

TEST(DocDocument, LaysOutTheBodyAsTheDocxOfTheSameDocument) {
  // layout.doc is layout.docx saved as Word 97 by LibreOffice (make_fixtures.py): a title, headings,
  // text outside Latin-1, a tab and a line break, fields, a table with a two-paragraph cell and
  // pictures. Both readers must give the handler the same blocks.
  const formats::DocxDocument docx(testing::repository_fixture("doc/layout.docx"));
  const DocDocument doc(testing::repository_fixture("doc/layout.doc"));
  const std::string expected = body_of(docx);
  EXPECT_EQ(body_of(doc), expected);
  // The comparison above would also pass if both readers lost the same text, so these searches pin
  // literal pieces of the layout.
  EXPECT_NE(expected.find("[Title] Quarterly Report\n[Heading 1] Introduction\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find("<Name|Amount|Note><Apples|12|first line\nsecond line>\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find("[Normal] See the example site and page 1.\n"), std::string::npos) << expected;
  // Merged across and down, a row with columns skipped before and after, a row of other edges.
  EXPECT_NE(expected.find("<Merged across|Merged across|Merged across|Merged across|D1><Tall|B2|B2|C2|D2>"
                          "<Tall|B3|B3|Wide|Wide><|B4|B4|C4|><Half|Half|Rest|Rest|Rest>\n"),
            std::string::npos)
      << expected;
}

TEST(DocDocument, GivesThePartsAndNotesOfTheDocxOfTheSameDocument) {
  // structure.doc is structure.docx saved by LibreOffice (make_fixtures.py). The notes are
  // numbered by their place in the file, where the .docx has ids of its own.
  const DocDocument doc(testing::repository_fixture("doc/structure.doc"));
  EXPECT_EQ(parts_of(doc),
            "Structure\nPlain, **bold**, _italic_ and _**both**_.\nVisit [the site](https://example.com/a_b) today.\n"
            "(•0) fruit\n(1.1) apple\n(1.1) pear\n(•0) vegetables\n(1.0) first step\n(1.0) second step\n"
            "Fact^f1 and opinion!^c1\nLast word^e1.\n<**Wide**|^|Right><a|b|c>\nThe end.\n");
  const formats::WordAnnotations annotations = doc.annotations();
  // The sizes are asserted before an element is used, because an ASSERT leaves the test at once
  // while an EXPECT would go on to index an empty list.
  ASSERT_EQ(annotations.footnotes.size(), 1u);
  EXPECT_EQ(annotations.footnotes[0].id, "1");
  EXPECT_EQ(annotations.footnotes[0].text, " A book, p. 4");
  ASSERT_EQ(annotations.endnotes.size(), 1u);
  EXPECT_EQ(annotations.endnotes[0].text, " The last note.");
  ASSERT_EQ(annotations.comments.size(), 1u);
  EXPECT_EQ(annotations.comments[0].author, "Ann Lee");
  EXPECT_EQ(annotations.comments[0].text, "Check this");
  EXPECT_EQ(annotations.headers_and_footers, (std::vector<std::string>{"Acme Corporation", "Confidential"}));
}

TEST(DocDocument, GivesEachStoredPictureOnceInDocumentOrder) {
  // The first picture is inline (Data stream), the second floats (the drawing group's store).
  const DocDocument doc(testing::repository_fixture("doc/layout.doc"));
  std::vector<WordPicture> pictures;
  doc.read_pictures([&](WordPicture picture) { pictures.push_back(std::move(picture)); });
  const formats::ZipArchive docx(testing::repository_fixture("doc/layout.docx"));
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].content_type, "image/png");
  EXPECT_EQ(pictures[0].bytes, docx.read("word/media/dot.png"));
  EXPECT_EQ(pictures[1].content_type, "image/png");
  EXPECT_EQ(pictures[1].bytes, docx.read("word/media/bar.png"));
  // The body's picture runs name each where it stands, as the pictures are given.
  std::vector<std::string> sources;
  // The second pass collects only the names under which the pictures are given. The check below
  // then finds the same names in the body's picture runs: the first picture alone in its
  // paragraph, the second in front of the text it floats beside.
  doc.read_pictures_by_source([&](WordPicture, std::string_view source) { sources.emplace_back(source); });
  ASSERT_EQ(sources.size(), 2u);
  const std::string parts = parts_of(doc);
  EXPECT_NE(parts.find("\nPictures\n!" + sources[0] + "\n!" + sources[1] + "Text beside a floating picture.\n"),
            std::string::npos)
      << parts;
}

struct TextCase {
  const char* what;
  DocFixture fixture;
  std::string expected;
};

// Each entry is a piece's text, whether it is stored with 8 bits per character, and its property
// word, 0 for none. The text of an 8-bit piece is given as raw code page bytes, that of a wide
// piece as UTF-8.
DocFixture pieces(std::vector<testing::DocPieceText> texts) {
  DocFixture fixture;
  fixture.pieces = std::move(texts);
  return fixture;
}

TEST(DocDocument, ReadsTextFromPiecesOfEitherWidth) {
  DocFixture backwards = pieces({{"First \r", true, 0}, {"second \xE2\x80\x94 wide\r", false, 0}, {"third\r", true, 0}});
  backwards.complex = true;
  backwards.stored_backwards = true;
  DocFixture notes_after = pieces({{"Body.\rA footnote.\r", true, 0}});
  // "Body." and its paragraph mark are 6 characters, so the main text ends there and the footnote
  // text behind it belongs to another story.
  notes_after.ccp_text_override = 6;
  // In the split pair case, 32767 letters take 65534 bytes, so the high surrogate ends at byte
  // 65536 and a read in steps of 64 KiB from the start of the piece parts it from the low one. The
  // unpaired surrogates are U+D800 and U+DC00 written in UTF-8 form, and each must become one
  // replacement character, U+FFFD.
  const std::vector<TextCase> cases = {
      {"8-bit text with the 0x80-0x9F characters of Windows-1252",
       pieces({{"\x93Quoted\x94 \x80 5 \x85 caf\xE9\r", true, 0}}), "[Normal] “Quoted” € 5 … café\n"},
      {"an 8-bit piece and a UTF-16 piece in one paragraph", pieces({{"na", true, 0}, {"ïve 日本語\r", false, 0}}),
       "[Normal] naïve 日本語\n"},
      {"a character outside the basic plane", pieces({{"clef 𝄞\r", false, 0}}), "[Normal] clef 𝄞\n"},
      {"a surrogate pair split between two reads of the stream", pieces({{std::string(32767, 'a') + "𝄞\r", false, 0}}),
       "[Normal] " + std::string(32767, 'a') + "𝄞\n"},
      {"unpaired surrogates", pieces({{"\xED\xA0\x80x \xED\xB0\x80\r", false, 0}}), "[Normal] \xEF\xBF\xBDx \xEF\xBF\xBD\n"},
      {"a fast-saved file whose pieces lie back to front in the stream", backwards,
       "[Normal] First \n[Normal] second — wide\n[Normal] third\n"},
      {"text after the main text (notes, headers) is not body", notes_after, "[Normal] Body.\n"},
      {"a last paragraph without its mark", pieces({{"one\rtwo", true, 0}}), "[Normal] one\n[Normal] two\n"},
      {"an empty main text", pieces({}), ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(body_of(c.fixture), c.expected) << c.what;
}

TEST(DocDocument, TurnsControlCharactersIntoTheTextsLayout) {
  // Some literals are split after an escape because a hex escape takes every hex digit that
  // follows: \x0B directly before the letter b would be read as one longer escape. Keep the split
  // when changing these texts.
  const std::vector<TextCase> cases = {
      {"line break, tab, non-breaking hyphen", pieces({{"a\x0B" "b\tc\x1E" "d\r", true, 0}}), "[Normal] a\nb\tc-d\n"},
      {"optional hyphen, picture, drawn object, note reference: nothing",
       pieces({{"hy\x1Fphen\x01\x08\x02!\r", true, 0}}), "[Normal] hyphen!\n"},
      {"a page or section break ends a paragraph", pieces({{"page one\x0Cpage two\r", true, 0}}),
       "[Normal] page one\n[Normal] page two\n"},
      {"a cell mark outside any table ends a paragraph", pieces({{"x\x07y\r", true, 0}}), "[Normal] x\n[Normal] y\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(body_of(c.fixture), c.expected) << c.what;
}

TEST(DocDocument, LeavesFieldCodesOutAndKeepsTheirResults) {
  // A field is 0x13, its code, 0x14, its result, 0x15, and only results reach the body. Inside a
  // code even the result of an inner field stays hidden, so "today" is lost while "yes" is kept. A
  // paragraph mark still ends a paragraph while text is hidden, hence the empty one after "kept".
  // In the deep case, 300 begins meet 300 ends, so the depth must come back to zero for "after" to
  // appear.
  const std::vector<TextCase> cases = {
      {"code and result", pieces({{"see \x13 HYPERLINK \"http://x\" \x14the site\x15.\r", true, 0}}),
       "[Normal] see the site.\n"},
      {"a field without result", pieces({{"a\x13 TC \"entry\" \x15" "b\r", true, 0}}), "[Normal] ab\n"},
      {"a field inside a result",
       pieces({{"\x13 IF \x14[\x13 PAGE \x14" "7\x15]\x15 done\r", true, 0}}), "[Normal] [7] done\n"},
      {"a field inside a code", pieces({{"\x13 IF \x13 DATE \x14today\x15 = 1 \x14yes\x15\r", true, 0}}),
       "[Normal] yes\n"},
      {"a result over two paragraphs", pieces({{"\x13 TOC \x14one\rtwo\x15\r", true, 0}}),
       "[Normal] one\n[Normal] two\n"},
      {"stray separators and ends", pieces({{"a\x14" "b\x15" "c\r", true, 0}}), "[Normal] abc\n"},
      {"a field never closed hides the rest of its code", pieces({{"kept\r\x13 lost\r", true, 0}}),
       "[Normal] kept\n[Normal] \n"},
      {"fields nested past any real depth", pieces({{std::string(300, '\x13') + std::string(300, '\x15') + "after\r", true, 0}}),
       "[Normal] after\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(body_of(c.fixture), c.expected) << c.what;
}

// Marks are matched in order to the paragraph ends in the text, and both \r and \x07 count as one.
// Adding or removing either in a test means adding or removing a mark at the same place, or the
// later marks shift.
DocFixture with_marks(std::string text, std::vector<DocMark> marks, bool word6 = false) {
  DocFixture fixture;
  fixture.word6 = word6;
  fixture.piece(std::move(text));
  fixture.marks = std::move(marks);
  return fixture;
}

TEST(DocDocument, GroupsCellsAndRowsIntoTables) {
  const DocMark plain;
  const DocMark cell_paragraph = cell_mark();
  // Cells of a nested table end in an ordinary \r, and only the properties of that paragraph tell
  // that a cell or row ends there. Cells of the outer table end in \x07.
  DocMark inner_cell = cell_mark(2);
  inner_cell.inner_cell_end = true;
  DocMark inner_row = cell_mark(2);
  inner_row.inner_row_end = true;
  // The last \x07 of a row is the row mark and adds no cell: "c\x07" "d\x07\x07" is two cells and
  // the row's end. In the nested case the text "r" stands before the inner row's end, not in a
  // cell, and is left out of the result.
  const std::vector<TextCase> cases = {
      {"a table between paragraphs, one cell of two paragraphs",
       with_marks("before\ra\x07" "b1\rb2\x07\x07" "c\x07" "d\x07\x07" "after\r",
                  {plain, cell_mark(), cell_paragraph, cell_mark(), row_mark(), cell_mark(), cell_mark(), row_mark(), plain}),
       "[Normal] before\n<a|b1\nb2><c|d>\n[Normal] after\n"},
      {"two tables apart, the last at the end of the text",
       with_marks("x\x07\x07mid\ry\x07\x07", {cell_mark(), row_mark(), plain, cell_mark(), row_mark()}),
       "<x>\n[Normal] mid\n<y>\n"},
      {"a table whose last row has no row mark", with_marks("x\x07y\x07", {cell_mark(), cell_mark()}), "<x|y>\n"},
      {"the table depth sprm alone puts a paragraph in a table",
       with_marks("x\x07\x07", {DocMark{0, false, false, 1, false, false, {}}, DocMark{0, false, true, 1, false, false, {}}}), "<x>\n"},
      {"a nested table becomes lines of its cell",
       with_marks("outer\rp\rq\rr\ro\x07\x07",
                  {cell_mark(1), inner_cell, inner_cell, inner_row, cell_mark(1), row_mark(1)}),
       "<outer\np\nq\no>\n"},
      {"Word 6: one-byte table sprms",
       with_marks("k\x07v\x07\x07" "end\r", {cell_mark(), cell_mark(), row_mark(), plain}, true), "<k|v>\n[Normal] end\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(body_of(c.fixture), c.expected) << c.what;
}

TEST(DocDocument, PiecePropertiesOfAFastSavedFileCount) {
  // A fast save can put a paragraph in a table through the piece that holds its mark: a group of
  // sprms by index (odd prm) or a single sprm by its Word 6 number (even prm).
  DocFixture grouped;
  grouped.complex = true;
  // The groups are sprms with their operands: 0x2416 set to 1 puts the paragraph in a table, and
  // 0x2417 set to 1 also makes it the row's end. An odd property word holds the group's index
  // above its low bit, so 1 selects group 0 and 3 selects group 1.
  grouped.property_groups = {std::string("\x16\x24\x01", 3), std::string("\x16\x24\x01\x17\x24\x01", 6)};
  grouped.pieces = {{"a\x07", true, 1}, {"\x07", true, 3}, {"b\r", true, 0}};
  EXPECT_EQ(body_of(grouped), "<a>\n[Normal] b\n");

  DocFixture single;
  single.complex = true;
  // The low bit is clear, so this is a single sprm: number 24 in the bits above it and the operand
  // 1 in the high byte, 256 + 48 = 304 in all.
  single.pieces = {{"c\x07", true, static_cast<std::uint16_t>((1 << 8) | (24 << 1))}};
  EXPECT_EQ(body_of(single), "<c>\n");
}

// A row mark that defines its row: its cells' edges in twips and each cell's merge bits, in a
// Word 97 cell descriptor (20 bytes) or a Word 6 one (10).
DocMark defined_row(const std::vector<std::int16_t>& edges, const std::vector<std::uint16_t>& merges = {},
                    bool word6 = false) {
  // A row of n cells has n + 1 edges, so edges must not be empty. Merges may be left out or cover
  // fewer cells than the row has, and the definition then simply ends earlier.
  std::string definition = testing::u8le(static_cast<std::uint8_t>(edges.size() - 1));
  for (const std::int16_t edge : edges) definition += testing::u16le(static_cast<std::uint16_t>(edge));
  for (const std::uint16_t merge : merges) definition += testing::u16le(merge) + std::string(word6 ? 8 : 18, '\0');
  const auto size = static_cast<std::uint16_t>(definition.size());
  DocMark mark = row_mark();
  // The two formats count their length differently. Edges {0, 1000, 2000} give a definition of 1 +
  // 3 * 2 = 7 bytes; Word 6 stores 7 after its one-byte opcode, while Word 97 stores 8, one more
  // than the bytes that follow.
  mark.row_sprms = word6 ? testing::u8le(190) + testing::u16le(size) + definition
                         : testing::u16le(0xD608) + testing::u16le(static_cast<std::uint16_t>(size + 1)) + definition;
  return mark;
}

DocMark vertical_merge(DocMark mark, std::uint8_t cell, std::uint8_t how) {
  // The operand is 2 bytes long: the cell's index in the row, then how it merges. The tests use 3
  // for the cell on top and 1 for a cell that continues it. The sprm is appended, so it stands
  // after the row definition whose cell it changes.
  mark.row_sprms += testing::u16le(0xD62B) + testing::u8le(2) + testing::u8le(cell) + testing::u8le(how);
  return mark;
}

TEST(DocDocument, GivesOneTextPerColumnOfTheTablesGrid) {
  constexpr std::uint16_t FIRST = 0x01, FOLLOWS = 0x02, CONTINUES = 0x20, RESTARTS = 0x60;
  const DocMark c = cell_mark();
  DocFixture word6 = with_marks("a\x07\x07" "c\x07\x07",
                                {c, c, c, defined_row({0, 1000, 2000, 3000}, {FIRST, FOLLOWS, 0}, true)}, true);
  DocMark cut_short = row_mark();
  // The definition announces five cells, which need six edges, but ends after two. Its length
  // field of 6 is right for the 5 bytes present, so the damage lies in the cell count alone.
  cut_short.row_sprms = testing::u16le(0xD608) + testing::u16le(6) + testing::u8le(5) + testing::u16le(0) + testing::u16le(1000);
  std::string many_text;
  std::vector<DocMark> many_marks;
  std::string many_expected;
  // Each row gets three edges that no other row shares: row 0 has 0, 1, 2 and row 1 has 3, 4, 5.
  // One grid for all 100 rows would need 300 edges.
  for (std::int16_t i = 0; i < 100; ++i) {
    many_text += "a\x07" "b\x07\x07";
    const auto left = static_cast<std::int16_t>(3 * i);
    many_marks.insert(many_marks.end(), {c, c, defined_row({left, static_cast<std::int16_t>(left + 1),
                                                           static_cast<std::int16_t>(left + 2)})});
    many_expected += "<a|b>";
  }
  // The grid's columns lie between the sorted edges of all rows. Edges {0, 1000, 2000} and {500,
  // 1500} give four columns: "a" fills the first two and "b" the last two, while "c" fills the
  // middle two and leaves the outer ones empty. Where a definition cannot be used, the cells are
  // given as stored, which can leave rows of unequal length.
  const std::vector<TextCase> cases = {
      {"cells merged across give their first cell's text",
       with_marks("a\x07\x07" "c\x07\x07" "x\x07y\x07z\x07\x07",
                  {c, c, c, defined_row({0, 1000, 2000, 3000}, {FIRST, FOLLOWS, 0}), c, c, c,
                   defined_row({0, 1000, 2000, 3000})}),
       "<a|a|c><x|y|z>\n"},
      {"a wide cell repeats over the columns other rows split it into",
       with_marks("w\x07\x07p\x07q\x07\x07", {c, defined_row({0, 2000}), c, c, defined_row({0, 1000, 2000})}),
       "<w|w><p|q>\n"},
      {"cells merged down repeat the text at the top",
       with_marks("top\x07r1\x07\x07\x07r2\x07\x07\x07r3\x07\x07",
                  {c, c, defined_row({0, 1000, 2000}, {RESTARTS, 0}), c, c, defined_row({0, 1000, 2000}, {CONTINUES, 0}),
                   c, c, defined_row({0, 1000, 2000}, {CONTINUES, 0})}),
       "<top|r1><top|r2><top|r3>\n"},
      {"the vertical merge sprm",
       with_marks("top\x07\x07\x07\x07", {c, vertical_merge(defined_row({0, 1000}), 0, 3), c,
                                              vertical_merge(defined_row({0, 1000}), 0, 1)}),
       "<top><top>\n"},
      {"a continuation with nothing above gives its own text",
       with_marks("own\x07\x07", {c, defined_row({0, 1000}, {CONTINUES})}), "<own>\n"},
      {"rows of different edges: empty columns before and after",
       with_marks("a\x07" "b\x07\x07" "c\x07\x07", {c, c, defined_row({0, 1000, 2000}), c, defined_row({500, 1500})}),
       "<a|a|b|b><|c|c|>\n"},
      {"Word 6: its own opcode and shorter descriptors", word6, "<a|a|c>\n"},
      {"a definition of fewer cells than the row has: as stored",
       with_marks("a\x07" "b\x07\x07" "x\x07y\x07z\x07\x07",
                  {c, c, defined_row({0, 2000, 3000}), c, c, c, defined_row({0, 3000})}),
       "<a|b><x|y|z>\n"},
      {"edges out of order: as stored", with_marks("a\x07" "b\x07\x07", {c, c, defined_row({0, 2000, 1000})}), "<a|b>\n"},
      {"a definition cut short: as stored", with_marks("a\x07" "b\x07\x07", {c, c, cut_short}), "<a|b>\n"},
      {"a row without a definition: as stored",
       with_marks("a\x07" "b\x07\x07" "c\x07\x07", {c, c, defined_row({0, 1000, 3000}), c, row_mark()}), "<a|b><c>\n"},
      {"a grid of more edges than any table has: as stored", with_marks(many_text, many_marks), many_expected + "\n"},
  };
  for (const TextCase& t : cases) EXPECT_EQ(body_of(t.fixture), t.expected) << t.what;
}

TEST(DocDocument, NamesStylesAsADocxWould) {
  // A mark's style number is an index into the list below, and the first value of each entry there
  // is the built-in style's number. That number decides the name: 1 gives "Heading 1" whatever the
  // stored name says. 0x0FFE stands for a user's own style, whose name is kept up to the comma.
  // Index 9 is past the list and falls back to "Normal".
  DocFixture fixture = with_marks("t\rh1\rh9\rc\ru\rn\r", {styled(1), styled(2), styled(3), styled(4), styled(9), styled(0)});
  fixture.styles = {{0, "Standard"},         {62, "Titel"}, {1, "Überschrift 1"}, {9, "Überschrift 9"},
                    {0x0FFE, "Custom,alias"}};
  EXPECT_EQ(body_of(fixture),
            "[Title] t\n[Heading 1] h1\n[Heading 9] h9\n[Custom] c\n[Normal] u\n[Normal] n\n");
}

TEST(DocDocument, ReadsWord6Documents) {
  // Word 6/95 wrote 8-bit text in the code page of the document's language.
  DocFixture russian;
  russian.word6 = true;
  // Language 0x0419 is Russian, so the bytes above 0x7F have to be read as Windows-1251. With the
  // Western code page the same bytes would give accented Latin letters.
  russian.lid = 0x0419;
  russian.piece("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r");
  russian.styles = {{0, "Normal"}, {1, "\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA 1"}};
  russian.marks = {styled(1)};
  EXPECT_EQ(body_of(russian), "[Heading 1] Привет, мир\n");

  DocFixture fast_saved;
  fast_saved.word6 = true;
  fast_saved.complex = true;
  fast_saved.stored_backwards = true;
  fast_saved.pieces = {{"one \xE9t\xE9\r", true, 0}, {"two\r", true, 0}};
  EXPECT_EQ(body_of(fast_saved), "[Normal] one été\n[Normal] two\n");

  DocFixture whole;
  whole.word6 = true;
  // The text has to be found without a piece table, as one stretch of the WordDocument stream.
  whole.without_piece_table = true;
  whole.piece("no piece table\r");
  EXPECT_EQ(body_of(whole), "[Normal] no piece table\n");
}

// The operand is a toggle: 0 is off, 1 is on, and 0x81 is the opposite of what the style says.
// Where the style says nothing, 0x81 therefore switches the property on.
std::string bold(std::uint8_t value) { return testing::u16le(0x0835) + testing::u8le(value); }
std::string italic(std::uint8_t value) { return testing::u16le(0x0836) + testing::u8le(value); }
std::string character_style(std::uint16_t istd) { return testing::u16le(0x4A30) + testing::u16le(istd); }

// Each entry of characters holds a start, an end that is not included, and the sprms for that
// stretch. In "plain bold", 6 to 10 covers "bold".
DocFixture emphasised(std::string text, std::vector<testing::DocCharacters> characters) {
  DocFixture fixture;
  fixture.piece(std::move(text));
  fixture.characters = std::move(characters);
  return fixture;
}

TEST(DocDocument, GivesRunsTheirEmphasisFromTheTextAndItsStyles) {
  // Style 1 is a bold paragraph style; style 2 an italic character style, 3 one based on it.
  DocFixture styled_text = emphasised("abcde\r", {{1, 2, bold(0x81)}, {2, 3, bold(0)}, {3, 4, character_style(2)},
                                                    {4, 5, character_style(3) + italic(0x81)}});
  styled_text.styles = {{0, "Normal"}, {0x0FFE, "Strong para"}, {0x0FFE, "Em"}, {0x0FFE, "Em too"}};
  // Each group belongs to the style at that index and holds its kind (1 paragraph, 2 character),
  // the style it is based on, its paragraph sprms and its character sprms; 0x0FFF means no base.
  // Over the bold style 1, "a" stays bold, "b" and "c" lose it, and "d" adds the italic of style
  // 2. "e" inherits that italic through style 3, and its own 0x81 turns it off again.
  styled_text.style_groups = {{1, {1, 0, "", bold(1)}}, {2, {2, 0x0FFF, "", italic(1)}}, {3, {2, 2, "", ""}}};
  styled_text.marks = {styled(1)};
  DocFixture wide;
  wide.piece("wide bold\r", false);
  // Positions count characters, not bytes: 5 to 9 is "bold" although each character here takes two
  // bytes in the stream.
  wide.characters = {{5, 9, bold(1)}};
  DocFixture word6 = emphasised("old bold\r", {{4, 8, std::string("\x55\x01", 2)}});
  word6.word6 = true;
  // The property word names the Word 6 sprm 85, the same 0x55 as in the case above, with the
  // operand 1 in its high byte. It applies to the whole second piece.
  DocFixture fast_saved = pieces({{"plain ", true, 0}, {"bold\r", true, static_cast<std::uint16_t>((1 << 8) | (85 << 1))}});
  fast_saved.complex = true;
  // The stretches 18 to 22, 22 to 23 and 23 to 27 carry different sprms that all come to bold and
  // italic, since 0x81 over an unset style means on. They must arrive as one run; three runs would
  // each get their own marks in the expected text.
  const std::vector<TextCase> cases = {
      {"bold, italic, both; stretches of one emphasis are one run",
       emphasised("plain bold italic both same\r",
                  {{6, 10, bold(1)}, {11, 17, italic(1)}, {18, 22, bold(1) + italic(1)}, {22, 23, bold(1) + italic(0x81)},
                   {23, 27, bold(0x81) + italic(1)}}),
       "plain **bold** _italic_ _**both same**_\n"},
      {"over a bold paragraph style: as the style, the opposite, off; a character style and its base",
       styled_text, "**a**bc_**d**_**e**\n"},
      {"16-bit text", wide, "wide **bold**\n"},
      {"Word 6: its own opcodes", word6, "old **bold**\n"},
      {"a fast-saved piece's own sprm", fast_saved, "plain **bold**\n"},
      {"no character pages: plain runs", pieces({{"just text\r", true, 0}}), "just text\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(parts_of(c.fixture), c.expected) << c.what;
}

TEST(DocDocument, GivesAHyperlinksResultItsTarget) {
  // A switch's argument is not the target: the "tip" after \o is passed over, and a field with
  // only \l names a place in the document and gives no link. Backslashes are doubled twice in the
  // third case, once for C++ and once for the field code, so four here become one in the result.
  // The inner PAGE field neither ends the link nor splits it.
  const std::vector<TextCase> cases = {
      {"a link beside other fields",
       pieces({{"see \x13 HYPERLINK \"http://x.org/a_b\" \x14site\x15 page \x13 PAGE \x14" "7\x15.\r", true, 0}}),
       "see [site](http://x.org/a_b) page 7.\n"},
      {"a place in the document only: no link, as a .docx anchor",
       pieces({{"\x13 HYPERLINK \\l \"_Toc1\" \\o \"tip\" \x14heading\x15\r", true, 0}}), "heading\n"},
      {"a target after switches, lower case, escaped backslashes",
       pieces({{"\x13hyperlink \\o \"tip\" \"C:\\\\docs\\\\a.doc\" \\l \"x\"\x14" "file\x15\r", true, 0}}),
       "[file](C:\\docs\\a.doc)\n"},
      {"a field inside the result keeps the link",
       pieces({{"\x13 HYPERLINK \"http://a\" \x14go \x13 PAGE \x14" "1\x15 on\x15 off\r", true, 0}}),
       "[go 1 on](http://a) off\n"},
      {"a link inside another field's code gives nothing",
       pieces({{"\x13 IF \x13 HYPERLINK \"http://a\" \x14x\x15 \x14shown\x15\r", true, 0}}), "shown\n"},
      {"a link never closed ends with its paragraph's text", pieces({{"\x13 HYPERLINK \"http://a\" \x14open\r", true, 0}}),
       "[open](http://a)\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(parts_of(c.fixture), c.expected) << c.what;
}

// A list level of that number format, with no sprms of its own and a one-character text.
std::string level(std::uint8_t format) {
  // The fixed part is 4 + 1 + 23 = 28 bytes: the start number, the format and zeros. The text
  // follows as a count of one and the character U+2022, which makes a level 32 bytes long.
  return testing::u32le(1) + testing::u8le(format) + std::string(23, '\0') + testing::u16le(1) + testing::u16le(0x2022);
}

// The list table (PlfLst, then each list's levels) for lists of an id and its levels' number
// formats; a list of one level is a simple list.
std::string list_table(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& lists) {
  // All list headers come first, 28 bytes each, and the levels of all lists follow in the same
  // order. A reader can find a list's levels only by counting those before it: one for a simple
  // list, nine for the others. A list given here with more than one format therefore needs all
  // nine.
  std::string table = testing::u16le(static_cast<std::uint16_t>(lists.size()));
  std::string levels;
  for (const auto& [id, formats] : lists) {
    table += testing::u32le(id) + testing::u32le(0) + std::string(18, '\0') + testing::u8le(formats.size() == 1 ? 1 : 0) +
             testing::u8le(0);
    for (const std::uint8_t format : formats) levels += level(format);
  }
  return table + levels;
}

// The list overrides (PlfLfo) naming lists by id; an override may give level 0 a format of its own.
std::string list_overrides(const std::vector<std::pair<std::uint32_t, int>>& overrides) {
  // Entries of 16 bytes come first, then a block of data for each in the same order. The block
  // starts with 0xFFFFFFFF even where nothing is overridden, so leaving it out would shift the
  // later ones. A negative own_format means no override; otherwise the value 0x20 has level 0 in
  // its low bits and the flag that a level format follows.
  std::string table = testing::u32le(static_cast<std::uint32_t>(overrides.size()));
  std::string data;
  for (const auto& [id, own_format] : overrides) {
    table += testing::u32le(id) + std::string(8, '\0') + testing::u8le(own_format >= 0 ? 1 : 0) + std::string(3, '\0');
    data += testing::u32le(0xFFFFFFFF);
    if (own_format >= 0) data += testing::u32le(0) + testing::u32le(0x20) + level(static_cast<std::uint8_t>(own_format));
  }
  return table + data;
}

// An absent value writes no sprm, so the paragraph's style decides; a value of 0 is written and
// can overrule the style. These are paragraph sprms that travel in the mark's row_sprms field.
DocMark listed(std::optional<std::uint16_t> ilfo, std::optional<std::uint8_t> ilvl, std::uint16_t style = 0) {
  DocMark mark = styled(style);
  if (ilfo) mark.row_sprms += testing::u16le(0x460B) + testing::u16le(*ilfo);
  if (ilvl) mark.row_sprms += testing::u16le(0x260A) + testing::u8le(*ilvl);
  return mark;
}

TEST(DocDocument, FindsListItemsThroughTheListTables) {
  constexpr std::uint8_t NUMBER = 0, BULLET = 23, NONE = 255;
  DocFixture fixture;
  std::string text;
  for (int i = 0; i < 13; ++i) text += "p" + std::to_string(i) + "\r";
  fixture.piece(text);
  fixture.styles = {{0, "Normal"}, {0x0FFE, "Bullets"}};
  fixture.style_groups = {{1, {1, 0x0FFF, testing::u16le(0x460B) + testing::u16le(1), ""}}};
  // List 100 spells out all nine levels; list 200 is simple, and its one level serves at whatever
  // depth a paragraph asks for, as p3 shows at level 3.
  fixture.list_table = list_table({{100, {BULLET, NUMBER, NONE, 0, 0, 0, 0, 0, 0}}, {200, {NUMBER}}});
  // Paragraphs refer to these entries counting from 1. Entry 3 names a list that does not exist,
  // and entry 4 uses list 200 but replaces its number format with a bullet.
  fixture.list_overrides = list_overrides({{100, -1}, {200, -1}, {999, -1}, {200, BULLET}});
  // Entry 0 takes a paragraph out of its list, even against the style in p9, and 0xF801 is treated
  // the same way in p12; both print "(-) ". An entry past the table (p7), a missing list (p6) or a
  // level past the ninth (p10) leaves the kind unknown, so nothing is printed. p8 gets its bullet
  // from the style alone.
  fixture.marks = {listed(1, 0),       listed(1, 1),   listed(1, 2), listed(2, 3),      listed(0, 0),
                   listed({}, {}),     listed(3, 0),   listed(9, 0), listed({}, {}, 1),  listed(0, {}, 1),
                   listed(1, 12),      listed(4, 0),   listed(0xF801, 0)};
  EXPECT_EQ(parts_of(fixture),
            "(•0) p0\n(1.1) p1\n(-) p2\n(1.3) p3\n(-) p4\np5\np6\np7\n(•0) p8\n(-) p9\np10\n(•0) p11\n(-) p12\n");
  // Damaged tables: the paragraphs are read, of an unknown kind.
  fixture.list_table = fixture.list_table.substr(0, fixture.list_table.size() - 40);
  // The count promises 0x10000000 entries with no bytes behind it. At 16 bytes each they would
  // take exactly 2 to the power of 32 bytes, a size that becomes 0 in 32-bit arithmetic and would
  // then seem to fit. Paragraphs p4, p9 and p12 keep their "(-) " because that needs no table.
  fixture.list_overrides = testing::u32le(0x10000000);
  EXPECT_EQ(parts_of(fixture), "p0\np1\np2\np3\n(-) p4\np5\np6\np7\np8\n(-) p9\np10\np11\n(-) p12\n");
}

TEST(DocDocument, GivesTablePartsWithTheirMergedCellsCovered) {
  constexpr std::uint16_t FIRST = 0x01, FOLLOWS = 0x02, CONTINUES = 0x20, RESTARTS = 0x60;
  const DocMark c = cell_mark();
  DocMark inner_cell = cell_mark(2);
  inner_cell.inner_cell_end = true;
  DocMark inner_row = cell_mark(2);
  inner_row.inner_row_end = true;
  DocFixture bold_cell = with_marks("a\x07" "b\x07\x07", {c, c, row_mark()});
  bold_cell.characters = {{0, 1, bold(1)}};
  // The text "gone" lies in a cell merged into its neighbour and is dropped with it. The last row
  // ends at 2000 while the first reaches 3000, so it gets an empty third column that is not
  // covered. In the nested table, "q1" and "q2" are two paragraphs of one inner cell and are
  // joined by a space; the second inner row has empty cells on both sides of "s", and its
  // separators stay.
  const std::vector<TextCase> cases = {
      {"merged across and down: the content in the first cell, the others covered",
       with_marks("wide\x07gone\x07" "c\x07\x07top\x07" "r1\x07\x07\x07" "r2\x07\x07",
                  {c, c, c, defined_row({0, 1000, 2000, 3000}, {FIRST, FOLLOWS, 0}), c, c,
                   defined_row({0, 1000, 2000}, {RESTARTS, 0}), c, c, defined_row({0, 1000, 2000}, {CONTINUES, 0})}),
       "<wide|^|c><top|r1|><^|r2|>\n"},
      {"a wide cell covers the columns other rows split it into",
       with_marks("w\x07\x07p\x07q\x07\x07", {c, defined_row({0, 2000}), c, c, defined_row({0, 1000, 2000})}),
       "<w|^><p|q>\n"},
      {"emphasis in a cell", bold_cell, "<**a**|b>\n"},
      {"a nested table: a paragraph per row, its cells apart",
       with_marks("outer\rp\rq1\rq2\r\r\rs\r\r\ro\x07\x07",
                  {cell_mark(1), inner_cell, cell_mark(2), inner_cell, inner_row, inner_cell, inner_cell, inner_cell,
                   inner_row, cell_mark(1), row_mark(1)}),
       "<outer/p | q1 q2/ | s | /o>\n"},
  };
  for (const TextCase& t : cases) EXPECT_EQ(parts_of(t.fixture), t.expected) << t.what;
}

// A PLC: the positions, then the entries.
std::string plc(const std::vector<std::uint32_t>& positions, const std::vector<std::string>& entries = {}) {
  // A table of n entries has n + 1 positions, the last being the end of the final range. The
  // tables of note texts hold positions only, so the entries may be left out.
  std::string bytes;
  for (const std::uint32_t position : positions) bytes += testing::u32le(position);
  for (const std::string& entry : entries) bytes += entry;
  return bytes;
}

// A comment reference naming its author by index among the owners' names.
std::string comment_reference(std::uint16_t owner) {
  // The entry is 30 bytes long with the author's index at byte 20. The index counts from 0, so 1
  // is the second of the owners' names.
  return std::string(20, '\0') + testing::u16le(owner) + std::string(8, '\0');
}

std::string owner_names(const std::vector<std::u16string>& names) {
  std::string bytes;
  for (const std::u16string& name : names) {
    // The length counts 16-bit units, not bytes, and no terminator follows the name.
    bytes += testing::u16le(static_cast<std::uint16_t>(name.size()));
    for (const char16_t unit : name) bytes += testing::u16le(unit);
  }
  return bytes;
}

// The main text refers to a footnote, a comment and an endnote; the stories after it hold their
// texts and two copies of one header. Indexes among the block's pairs and 32-bit values.
enum : std::uint32_t { FOOTNOTE_REFERENCES = 2, FOOTNOTE_TEXTS = 3, COMMENT_REFERENCES = 4, COMMENT_TEXTS = 5,
                       HEADERS = 11, COMMENT_OWNERS = 36, ENDNOTE_REFERENCES = 46, ENDNOTE_TEXTS = 47 };
DocFixture noted() {
  DocFixture fixture;
  // The reference characters stand at positions 1, 4 and 7 of these 10 characters, and the
  // reference tables below repeat those numbers. Changing this text means changing the tables as
  // well.
  const std::string main = "A\x02 B\x05 C\x02.\r";
  fixture.piece(main + "\x02 one\r" + "Acme\r\rAcme\r\r" + "\x05note\r" + "\x02 end\r");
  fixture.ccp_text_override = static_cast<std::uint32_t>(main.size());
  // These are the lengths of the stories in the order they follow the main text: footnotes 6,
  // headers 12, comments 6, endnotes 6. They must match the characters in the piece above, because
  // each story starts where the one before it ends.
  fixture.fib_longs = {{4, 6}, {5, 12}, {7, 6}, {8, 6}};
  const std::string reference(2, '\0');
  // Reference tables hold positions in the main text; text tables count from the start of their
  // own story, so each of them runs from 0 to 6. In the header table the first six ranges are
  // empty, the seventh is 0 to 6 and the ninth 6 to 12, which gives the two copies of "Acme".
  fixture.table_structures = {
      {FOOTNOTE_REFERENCES, plc({1, 10}, {reference})},
      {FOOTNOTE_TEXTS, plc({0, 6})},
      {ENDNOTE_REFERENCES, plc({7, 10}, {reference})},
      {ENDNOTE_TEXTS, plc({0, 6})},
      {COMMENT_REFERENCES, plc({4, 10}, {comment_reference(1)})},
      {COMMENT_TEXTS, plc({0, 6})},
      {COMMENT_OWNERS, owner_names({u"Ann", u"Bob Ng"})},
      {HEADERS, plc({0, 0, 0, 0, 0, 0, 0, 6, 6, 12, 12})},
  };
  return fixture;
}

TEST(DocDocument, ReadsNotesCommentsAndHeadersFromTheirStories) {
  const DocFixture fixture = noted();
  const auto doc = DocDocument::from_bytes(fixture.bytes());
  EXPECT_EQ(parts_of(*doc), "A^f1 B^c1 C^e1.\n");
  EXPECT_EQ(body_of(*doc), "[Normal] A B C.\n");
  const formats::WordAnnotations annotations = doc->annotations();
  ASSERT_EQ(annotations.footnotes.size(), 1u);
  // The reference character that opens the note and the paragraph mark that closes it are dropped,
  // but the space between them stays.
  EXPECT_EQ(annotations.footnotes[0].text, " one");
  ASSERT_EQ(annotations.comments.size(), 1u);
  EXPECT_EQ(annotations.comments[0].id, "1");
  EXPECT_EQ(annotations.comments[0].author, "Bob Ng");
  EXPECT_EQ(annotations.comments[0].text, "note");
  ASSERT_EQ(annotations.endnotes.size(), 1u);
  EXPECT_EQ(annotations.endnotes[0].text, " end");
  // Both copies of the header have the same text, so it is listed once.
  EXPECT_EQ(annotations.headers_and_footers, std::vector<std::string>{"Acme"});
}

TEST(DocDocument, DamagedNoteTablesGiveFewerNotesAndTheSameText) {
  struct Damage {
    const char* what;
    std::uint32_t structure;
    std::string bytes;
    std::string parts;
    std::size_t footnotes, comments;
  };
  // A mark in the text and its note can be lost separately. With a bad text range the mark "^f1"
  // stays but the note is gone; with a reference at position 3, the letter "B", the note stays but
  // no mark is shown. A comment whose author cannot be found is still given. The broken reference
  // table is 9 bytes long, which fits no whole number of 30-byte entries.
  const std::vector<Damage> cases = {
      {"a text that goes back", FOOTNOTE_TEXTS, plc({6, 0}), "A^f1 B^c1 C^e1.\n", 0, 1},
      {"a text past its story", FOOTNOTE_TEXTS, plc({0, 60}), "A^f1 B^c1 C^e1.\n", 0, 1},
      {"references of no whole count", COMMENT_REFERENCES, plc({4, 10}) + "x", "A^f1 B C^e1.\n", 1, 0},
      {"an author past the names", COMMENT_REFERENCES, plc({4, 10}, {comment_reference(7)}), "A^f1 B^c1 C^e1.\n", 1, 1},
      {"names cut short", COMMENT_OWNERS, testing::u16le(900) + "ab", "A^f1 B^c1 C^e1.\n", 1, 1},
      {"a reference at no note mark", FOOTNOTE_REFERENCES, plc({3, 10}, {std::string(2, '\0')}), "A B^c1 C^e1.\n", 1, 1},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    DocFixture fixture = noted();
    // One structure is replaced and the rest stay sound, so a difference in the result comes from
    // that damage alone.
    fixture.table_structures[c.structure] = c.bytes;
    const auto doc = DocDocument::from_bytes(fixture.bytes());
    EXPECT_EQ(parts_of(*doc), c.parts);
    EXPECT_EQ(body_of(*doc), "[Normal] A B C.\n");
    const formats::WordAnnotations annotations = doc->annotations();
    EXPECT_EQ(annotations.footnotes.size(), c.footnotes);
    EXPECT_EQ(annotations.comments.size(), c.comments);
    if (!annotations.comments.empty()) {
      EXPECT_EQ(annotations.comments[0].text, "note");
    }
  }
  // Stories longer together than any position can reach: the notes are not read, the body is.
  DocFixture too_long = noted();
  // With the other stories and the main text the lengths add up to 4294967316. Summed in 32 bits
  // that would wrap to 20 and look like a plausible position.
  too_long.fib_longs[5] = too_long.fib_longs[7] = 0x7FFFFFFF;
  const auto doc = DocDocument::from_bytes(too_long.bytes());
  EXPECT_EQ(body_of(*doc), "[Normal] A B C.\n");
  EXPECT_TRUE(doc->annotations().footnotes.empty());
}

struct RefusalCase {
  const char* what;
  std::string bytes;
  std::string reason;
};

TEST(DocDocument, RefusesWhatItCannotReadWithAReasonForTheUser) {
  DocFixture encrypted;
  encrypted.piece("secret\r");
  encrypted.encrypted = true;
  DocFixture word2_in_container;
  word2_in_container.piece("old\r");
  word2_in_container.nfib = 45;
  DocFixture sound;
  sound.piece("body\r");
  const std::string word_document = sound.word_document();
  std::string wrong_ident = word_document;
  wrong_ident[0] = 'x';
  std::string short_block = word_document.substr(0, 20);
  // The piece's offset (after the count of positions in the table's descriptor) pushed past the stream.
  std::string piece_outside = sound.table_stream();
  // The piece table is taken to be the last thing in the stream and to hold one piece: a type
  // byte, a 4-byte length, two 4-byte positions and an 8-byte descriptor, 21 bytes in all. The
  // assertion below stops the test if the fixture ever lays it out differently, since the edits
  // would then hit other bytes.
  const std::size_t descriptor = piece_outside.size() - (1 + 4 + 2 * 4 + 8);
  ASSERT_EQ(piece_outside[descriptor], '\x02');
  std::string far = piece_outside;
  // 5 skips the type and the length, 8 the two positions, and 2 leads to the offset inside the
  // descriptor. Bit 30 marks 8-bit text, whose offset is stored doubled, so 0x01000000 points to
  // byte 0x00800000, 8 MiB into a far shorter stream.
  far.replace(descriptor + 5 + 8 + 2, 4, testing::u32le(0x40000000u | 0x01000000u));
  std::string disordered = piece_outside;
  // This overwrites the first position with 3, so the pieces no longer begin at the start of the
  // text.
  disordered.replace(descriptor + 5, 4, testing::u32le(3));
  std::string no_plc = piece_outside;
  no_plc[descriptor] = '\x07';
  // An empty table leaves the 1Table stream out altogether, which is how the missing stream case
  // is made.
  const auto container = [](const std::string& main, const std::string& table) {
    testing::CompoundFixture fixture;
    fixture.stream("WordDocument", main);
    if (!table.empty()) fixture.stream("1Table", table);
    return fixture.bytes();
  };
  // The Word 2 signature is given with its length because it contains a zero byte, at which a
  // plain string conversion would stop.
  const std::vector<RefusalCase> cases = {
      {"encrypted", encrypted.bytes(), "file is password-protected"},
      {"Word 2 file", std::string("\xDB\xA5\x2D\x00", 4) + std::string(200, '\0'), "Word 2.0 document not supported"},
      {"a Word 2 block in a compound file", word2_in_container.bytes(), "Word 2.0 document not supported"},
      {"no compound file", "plain text, not a document", "not a valid .doc file (the compound file container"},
      {"no WordDocument stream", testing::CompoundFixture().stream("Workbook", "x").bytes(),
       "not a valid .doc file (it holds no WordDocument stream)"},
      {"no table stream", container(word_document, ""), "not a valid .doc file (its 1Table stream is missing)"},
      {"not a Word block", container(wrong_ident, sound.table_stream()),
       "not a valid .doc file (no Word file information block)"},
      {"a block cut short", container(short_block, sound.table_stream()),
       "not a valid .doc file (its file information block is cut short)"},
      {"a piece outside the stream", container(word_document, far),
       "not a valid .doc file (a piece of its text lies outside the WordDocument stream)"},
      {"pieces out of order", container(word_document, disordered),
       "not a valid .doc file (its piece table is out of order)"},
      {"no piece descriptors", container(word_document, no_plc), "not a valid .doc file (its piece table is malformed)"},
      {"a WordDocument stream longer than its sectors",
       testing::CompoundFixture().stream("WordDocument", word_document).claim_first_stream_size(64 * 1024)
           .stream("1Table", sound.table_stream()).bytes(),
       "not a valid .doc file ("},
  };
  for (const RefusalCase& c : cases) {
    // The reason is searched for, not compared whole, because some expected texts are only the
    // beginning of the message and leave its more specific end open.
    EXPECT_NE(reason_for(c.bytes).find(c.reason), std::string::npos) << c.what << ": " << reason_for(c.bytes);
  }
}

TEST(DocDocument, DamagedBytesGiveAnErrorOrText) {
  // Every byte of the real fixtures' streams set to extremes in turn: each read, with parts and
  // without, must end in text or DocError, never a read out of range (the sanitized build checks
  // that).
  for (const char* name : {"doc/layout.doc", "doc/structure.doc"}) {
    SCOPED_TRACE(name);
    std::ifstream in(testing::repository_fixture(name), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t refused = 0;
    // The first 512 bytes are the container's own header and are left as they are. The step of 7
    // shares no factor with field sizes of 2, 4 or 8 bytes, so over the run the changed byte falls
    // on each position within such fields.
    for (std::size_t at = 512; at < original.size(); at += 7) {
      for (const char value : {'\xFF', '\x00'}) {
        std::string damaged = original;
        damaged[at] = value;
        try {
          const auto doc = DocDocument::from_bytes(damaged);
          body_of(*doc);
          parts_of(*doc);
          doc->annotations();
          doc->read_pictures([](WordPicture) {});
        } catch (const DocError&) {
          ++refused;
        }
      }
    }
    // At least one refusal is required, which shows that the damage reaches structures the reader
    // checks.
    EXPECT_GT(refused, 0u);
  }
}

}  // namespace
}  // namespace vellumor
