#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  void paragraph(std::string_view text, std::string_view style_name) override {
    out_ += "[" + std::string(style_name) + "] " + std::string(text) + "\n";
  }
  void table(WordTable table) override {
    for (const auto& row : table.rows) {
      out_ += "<";
      for (std::size_t i = 0; i < row.size(); ++i) out_ += (i > 0 ? "|" : "") + row[i];
      out_ += ">";
    }
    out_ += "\n";
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

std::string body_of(const formats::WordBodySource& source) {
  Recorder recorder;
  source.read_body(recorder);
  return recorder.text();
}

std::string body_of(const DocFixture& fixture) { return body_of(*DocDocument::from_bytes(fixture.bytes())); }

std::string reason_for(const std::string& bytes) {
  try {
    body_of(*DocDocument::from_bytes(bytes));
  } catch (const DocError& error) {
    return error.what();
  }
  return "read without complaint";
}

TEST(DocDocument, LaysOutTheBodyAsTheDocxOfTheSameDocument) {
  // layout.doc is layout.docx saved as Word 97 by LibreOffice (make_fixtures.py): a title, headings,
  // text outside Latin-1, a tab and a line break, fields, a table with a two-paragraph cell and
  // pictures. Both readers must give the handler the same blocks.
  const formats::DocxDocument docx(testing::repository_fixture("doc/layout.docx"));
  const DocDocument doc(testing::repository_fixture("doc/layout.doc"));
  const std::string expected = body_of(docx);
  EXPECT_EQ(body_of(doc), expected);
  EXPECT_NE(expected.find("[Title] Quarterly Report\n[Heading 1] Introduction\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find("<Name|Amount|Note><Apples|12|first line\nsecond line>\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find("[Normal] See the example site and page 1.\n"), std::string::npos) << expected;
  // Merged across and down, a row with columns skipped before and after, a row of other edges.
  EXPECT_NE(expected.find("<Merged across|Merged across|Merged across|Merged across|D1><Tall|B2|B2|C2|D2>"
                          "<Tall|B3|B3|Wide|Wide><|B4|B4|C4|><Half|Half|Rest|Rest|Rest>\n"),
            std::string::npos)
      << expected;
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
}

struct TextCase {
  const char* what;
  DocFixture fixture;
  std::string expected;
};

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
  notes_after.ccp_text_override = 6;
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
  DocMark inner_cell = cell_mark(2);
  inner_cell.inner_cell_end = true;
  DocMark inner_row = cell_mark(2);
  inner_row.inner_row_end = true;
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
  grouped.property_groups = {std::string("\x16\x24\x01", 3), std::string("\x16\x24\x01\x17\x24\x01", 6)};
  grouped.pieces = {{"a\x07", true, 1}, {"\x07", true, 3}, {"b\r", true, 0}};
  EXPECT_EQ(body_of(grouped), "<a>\n[Normal] b\n");

  DocFixture single;
  single.complex = true;
  single.pieces = {{"c\x07", true, static_cast<std::uint16_t>((1 << 8) | (24 << 1))}};
  EXPECT_EQ(body_of(single), "<c>\n");
}

// A row mark that defines its row: its cells' edges in twips and each cell's merge bits, in a
// Word 97 cell descriptor (20 bytes) or a Word 6 one (10).
DocMark defined_row(const std::vector<std::int16_t>& edges, const std::vector<std::uint16_t>& merges = {},
                    bool word6 = false) {
  std::string definition = testing::u8le(static_cast<std::uint8_t>(edges.size() - 1));
  for (const std::int16_t edge : edges) definition += testing::u16le(static_cast<std::uint16_t>(edge));
  for (const std::uint16_t merge : merges) definition += testing::u16le(merge) + std::string(word6 ? 8 : 18, '\0');
  const auto size = static_cast<std::uint16_t>(definition.size());
  DocMark mark = row_mark();
  mark.row_sprms = word6 ? testing::u8le(190) + testing::u16le(size) + definition
                         : testing::u16le(0xD608) + testing::u16le(static_cast<std::uint16_t>(size + 1)) + definition;
  return mark;
}

DocMark vertical_merge(DocMark mark, std::uint8_t cell, std::uint8_t how) {
  mark.row_sprms += testing::u16le(0xD62B) + testing::u8le(2) + testing::u8le(cell) + testing::u8le(how);
  return mark;
}

TEST(DocDocument, GivesOneTextPerColumnOfTheTablesGrid) {
  constexpr std::uint16_t FIRST = 0x01, FOLLOWS = 0x02, CONTINUES = 0x20, RESTARTS = 0x60;
  const DocMark c = cell_mark();
  DocFixture word6 = with_marks("a\x07\x07" "c\x07\x07",
                                {c, c, c, defined_row({0, 1000, 2000, 3000}, {FIRST, FOLLOWS, 0}, true)}, true);
  DocMark cut_short = row_mark();
  cut_short.row_sprms = testing::u16le(0xD608) + testing::u16le(6) + testing::u8le(5) + testing::u16le(0) + testing::u16le(1000);
  std::string many_text;
  std::vector<DocMark> many_marks;
  std::string many_expected;
  for (std::int16_t i = 0; i < 100; ++i) {
    many_text += "a\x07" "b\x07\x07";
    const auto left = static_cast<std::int16_t>(3 * i);
    many_marks.insert(many_marks.end(), {c, c, defined_row({left, static_cast<std::int16_t>(left + 1),
                                                           static_cast<std::int16_t>(left + 2)})});
    many_expected += "<a|b>";
  }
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
  whole.without_piece_table = true;
  whole.piece("no piece table\r");
  EXPECT_EQ(body_of(whole), "[Normal] no piece table\n");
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
  const std::size_t descriptor = piece_outside.size() - (1 + 4 + 2 * 4 + 8);
  ASSERT_EQ(piece_outside[descriptor], '\x02');
  std::string far = piece_outside;
  far.replace(descriptor + 5 + 8 + 2, 4, testing::u32le(0x40000000u | 0x01000000u));
  std::string disordered = piece_outside;
  disordered.replace(descriptor + 5, 4, testing::u32le(3));
  std::string no_plc = piece_outside;
  no_plc[descriptor] = '\x07';
  const auto container = [](const std::string& main, const std::string& table) {
    testing::CompoundFixture fixture;
    fixture.stream("WordDocument", main);
    if (!table.empty()) fixture.stream("1Table", table);
    return fixture.bytes();
  };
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
    EXPECT_NE(reason_for(c.bytes).find(c.reason), std::string::npos) << c.what << ": " << reason_for(c.bytes);
  }
}

TEST(DocDocument, DamagedBytesGiveAnErrorOrText) {
  // Every byte of the real fixture's streams set to extremes in turn: each read must end in text
  // or DocError, never a read out of range (the sanitized build checks that).
  std::ifstream in(testing::repository_fixture("doc/layout.doc"), std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t refused = 0;
  for (std::size_t at = 512; at < original.size(); at += 7) {
    for (const char value : {'\xFF', '\x00'}) {
      std::string damaged = original;
      damaged[at] = value;
      try {
        const auto doc = DocDocument::from_bytes(damaged);
        body_of(*doc);
        doc->read_pictures([](WordPicture) {});
      } catch (const DocError&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace vellumor
