// The Markdown of a .docx keeps the document's structure: headings, lists by their numbering,
// emphasis, links, pictures where they stand, notes and comments, merged and nested tables,
// headers and footers; while the text file stays what it is without the Markdown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "extractors/word.h"
#include "extractors/word_markdown.h"
#include "formats/doc_document.h"
#include "formats/fixtures/doc/doc_fixture.h"
#include "formats/docx_fixture.h"
#include "support/gfm.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::DocxFixture;
using testing::TempDir;
using testing::word_paragraph;
using testing::word_part;
using testing::word_style;

// An empty field means that the file was not written, or for html that there was nothing to render
// it with. The extraction result is not passed on, so a failure shows up here as empty text.
struct Written {
  std::string text;      // the text file
  std::string markdown;  // "" when none was written
  std::string html;      // the Markdown rendered; "" without cmark-gfm
};

// Declared ahead because extract() ends in it. The default argument stands here and may not be
// repeated at the definition.
Written extract_file(const TempDir& dir, const std::filesystem::path& file, bool with_markdown = true);

// extract_file() copies the written package to doc.docx, and copy_file refuses to overwrite, so a
// TempDir serves a single call; a test that extracts twice needs two of them.
Written extract(const TempDir& dir, const DocxFixture& fixture, bool with_markdown = true) {
  const auto path = dir / "fixture.docx";
  fixture.write(path);
  return extract_file(dir, path, with_markdown);
}

std::string paragraph(const std::string& properties, const std::string& runs) {
  return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + runs + "</w:p>";
}

// The preserved spaces matter, since several cases turn on blanks at the edge of a run. The text
// is inserted unescaped, so a caller writes its own entities.
std::string run(const std::string& text, const std::string& properties = "") {
  return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r>";
}

// Levels count from 0. Number 0 refers to no list: on a paragraph it switches off the numbering
// its style would give.
std::string numbered(int num_id, int level) {
  return "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(num_id) +
         "\"/></w:numPr>";
}

std::string cell(const std::string& content, const std::string& properties = "") {
  return "<w:tc>" + (properties.empty() ? "" : "<w:tcPr>" + properties + "</w:tcPr>") + content + "</w:tc>";
}

// Rows hold finished cells from cell() or plain_cell(), so merges and nested tables can be passed
// in. The grid is left empty, and the number of columns has to follow from the cells and their
// spans.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string xml = "<w:tbl><w:tblPr/><w:tblGrid/>";
  for (const auto& cells : rows) {
    xml += "<w:tr>";
    for (const auto& content : cells) xml += content;
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

std::string plain_cell(const std::string& text) { return cell(word_paragraph(text)); }

// The relationship id on the blip is what links the drawing to its picture. The drawing prefixes
// are declared on the elements themselves, but w and r have to come from the part around the run.
std::string drawing(const std::string& relationship_id) {
  return "<w:r><w:drawing><wp:inline "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
         "<wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<a:graphicData><pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:blipFill>"
         "<a:blip r:embed=\"" +
         relationship_id +
         "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r>";
}

// The older way to show a picture, with the id on v:imagedata. It also holds a text box, whose
// paragraph is not expected in the Markdown: that line ends after the picture.
std::string vml_picture(const std::string& relationship_id) {
  return "<w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:imagedata r:id=\"" + relationship_id +
         "\"/><v:textbox><w:txbxContent>" + word_paragraph("inside the box") +
         "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
}

// The title and heading 1 both give one hash mark, heading 3 gives three, and heading 8 is held at
// six, the deepest level Markdown has.
DocxFixture headings() {
  DocxFixture fixture;
  fixture.styles = word_style("Normal", "Normal", true) + word_style("T", "title") + word_style("H1", "heading 1") +
                   word_style("H3", "heading 3") + word_style("H8", "heading 8");
  fixture.body = word_paragraph("Report", "T") + word_paragraph("Scope", "H1") + word_paragraph("Detail", "H3") +
                 word_paragraph("Fine print", "H8") + word_paragraph("Body text");
  return fixture;
}

// Bullets at level 0 and numbers at level 1 of one list; a second list numbered through its
// paragraph style; numbering taken off a paragraph whose style names a list.
DocxFixture numbered_lists() {
  DocxFixture fixture;
  // Steps carries number 2 at level 0 in the style itself. MoreSteps says nothing about numbering
  // and gets it through basedOn, so its paragraph continues the same list.
  fixture.styles = word_style("Normal", "Normal", true) + word_style("LB", "List Bullet") +
                   "<w:style w:type=\"paragraph\" w:styleId=\"Steps\"><w:name w:val=\"Steps\"/><w:pPr>" +
                   numbered(2, 0) +
                   "</w:pPr></w:style>"
                   "<w:style w:type=\"paragraph\" w:styleId=\"MoreSteps\"><w:name w:val=\"More Steps\"/>"
                   "<w:basedOn w:val=\"Steps\"/></w:style>";
  fixture.relationships = {{"rIdNumbering", "numbering", "numbering.xml"}};
  // A paragraph's number leads to a num, that to an abstractNum, and the level there to a format:
  // number 1 at level 1 goes over abstractNum 10 to lowerLetter. Markdown has no lettered items,
  // so apple and pear come out as 1. and 2.
  fixture.parts = {{"word/numbering.xml",
                    word_part("w:numbering",
                              "<w:abstractNum w:abstractNumId=\"10\">"
                              "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
                              "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
                              "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                              "</w:lvl></w:abstractNum>"
                              "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
                              "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num>")}};
  // The item vegetables returns to level 0 and so closes the inner list. The paragraph with number
  // 0 stays plain in spite of its List Bullet style and separates the two lists; open and close
  // then count 1 and 2.
  fixture.body = paragraph(numbered(1, 0), run("fruit")) + paragraph(numbered(1, 1), run("apple")) +
                 paragraph(numbered(1, 1), run("pear")) + paragraph(numbered(1, 0), run("vegetables")) +
                 paragraph("<w:pStyle w:val=\"LB\"/>" + numbered(0, 0), run("no longer a list")) +
                 paragraph("<w:pStyle w:val=\"Steps\"/>", run("open")) +
                 paragraph("<w:pStyle w:val=\"MoreSteps\"/>", run("close"));
  return fixture;
}

DocxFixture merged_cells() {
  DocxFixture fixture;
  // Markdown cannot merge cells, so Wide is followed by an empty cell and the row under Tall
  // starts with one. The text file repeats merged text instead; the Markdown puts it down once.
  fixture.body =
      table({{cell(word_paragraph("Wide"), "<w:gridSpan w:val=\"2\"/>"), plain_cell("Right")},
             {cell(word_paragraph("Tall"), "<w:vMerge w:val=\"restart\"/>"), plain_cell("b"), plain_cell("c")},
             {cell(word_paragraph(""), "<w:vMerge/>"), plain_cell("e"), plain_cell("f")}});
  return fixture;
}

// A table in a cell, and a cell of two paragraphs and a line break.
DocxFixture nested_table() {
  DocxFixture fixture;
  // A Markdown table row is a single line, so paragraphs and line breaks in a cell become br tags.
  // The inner table is flattened the same way, one line for each row with its bars escaped; its
  // empty last cell leaves z with a trailing bar.
  fixture.body = table({{plain_cell("Item"), plain_cell("Detail")},
                        {cell(word_paragraph("one") + word_paragraph("two") +
                              paragraph("", "<w:r><w:t>three</w:t><w:br/><w:t>four</w:t></w:r>")),
                         cell(word_paragraph("See:") +
                              table({{plain_cell("x"), plain_cell("y")}, {plain_cell("z"), plain_cell("")}}))}});
  return fixture;
}

// Footnote 2 cited twice, a comment and an endnote; the separator notes are no notes.
DocxFixture notes_and_comments() {
  DocxFixture fixture;
  fixture.relationships = {{"rIdF", "footnotes", "footnotes.xml"},
                           {"rIdE", "endnotes", "endnotes.xml"},
                           {"rIdC", "comments", "comments.xml"}};
  // Ids -1 and 0 belong to the separators, which are marked by their type. The body cites neither,
  // and they must not turn up among the notes.
  const std::string separators =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" "
      "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
  // Ids are separate for each kind of note, so comment 0 is not the separator with id 0. The
  // endnote's paragraphs are joined with a space into one line, and note text is escaped too,
  // hence the backslashes around word.
  fixture.parts = {
      {"word/footnotes.xml",
       word_part("w:footnotes", separators + "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r>" +
                                    run(" A book, p. 4") + "</w:p></w:footnote>")},
      {"word/endnotes.xml", word_part("w:endnotes", "<w:endnote w:id=\"1\">" + word_paragraph("Last *word*") +
                                                        word_paragraph("second paragraph") + "</w:endnote>")},
      {"word/comments.xml", word_part("w:comments", "<w:comment w:id=\"0\" w:author=\"Ann\">" +
                                                        word_paragraph("Check this") + "</w:comment>")}};
  // The Markdown numbers come from the order of first citation, across all kinds: footnote 2
  // becomes 1, the comment 2, the endnote 3. The second citation of footnote 2 reuses 1, and its
  // text is written once. Footnote 99 has no entry, and its reference leaves nothing.
  fixture.body = paragraph("", run("Fact") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" + run(" and opinion") +
                                   "<w:commentRangeStart w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>") +
                 paragraph("", run("Again") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" +
                                   "<w:r><w:endnoteReference w:id=\"1\"/></w:r>" +
                                   "<w:r><w:footnoteReference w:id=\"99\"/></w:r>");
  return fixture;
}

DocxFixture heading_in_a_cell() {
  DocxFixture fixture;
  fixture.styles = word_style("Normal", "Normal", true) + word_style("H1", "heading 1");
  // A heading mark has no meaning inside a Markdown table cell, so the heading's text is set in
  // bold there instead.
  fixture.body =
      table({{cell(word_paragraph("Totals", "H1")), plain_cell("Value")}, {plain_cell("a"), plain_cell("1")}});
  return fixture;
}

DocxFixture emphasis_and_links() {
  DocxFixture fixture;
  fixture.relationships = {{"rIdLink", "hyperlink", "https://example.com/a_b", true},
                           {"rIdSpaced", "hyperlink", "https://example.com/x y", true}};
  // Edge spaces of a marked run move outside the asterisks, which do not open or close emphasis
  // when a space is on their inner side; the no-break space is treated alike. Both 0 and false
  // switch a property off. A link label drops the bold of its runs, a link to a bookmark keeps
  // just its text, and an address with a space goes in angle brackets. The field's instruction is
  // split over two runs, and PAGE ends before the outer field does, so its 3 belongs to the label.
  fixture.body = paragraph("", run("Bold", "<w:b/>") + run(" then ") + run("italic", "<w:i/>") +
                                   run(" both", "<w:b/><w:i w:val=\"1\"/>") + run(" not bold", "<w:b w:val=\"0\"/>") +
                                   run(" nor italic", "<w:i w:val=\"false\"/>") + run(" no-break\xC2\xA0", "<w:b/>") +
                                   run("space")) +
                 paragraph("", run("See ") + "<w:hyperlink r:id=\"rIdLink\">" + run("the ", "<w:b/>") + run("site") +
                                   "</w:hyperlink>" + run(", ") + "<w:hyperlink r:id=\"rIdSpaced\">" + run("spaced") +
                                   "</w:hyperlink>" + run(" and ") + "<w:hyperlink w:anchor=\"_Toc1\">" +
                                   run("a heading") + "</w:hyperlink>" + run(".")) +
                 // Hyperlinks as fields: a complex one around a page number field, a simple one.
                 paragraph("", run("Field ") + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" +
                                   "<w:r><w:instrText xml:space=\"preserve\"> HYPERLINK </w:instrText></w:r>" +
                                   "<w:r><w:instrText>\"https://example.com/f\" \\o \"tip\"</w:instrText></w:r>" +
                                   "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run("link ", "<w:b/>") +
                                   "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                                   "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run("3") +
                                   "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
                                   "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + run(" and ") +
                                   "<w:fldSimple w:instr=\" HYPERLINK &quot;https://example.com/s&quot; \">" +
                                   run("simple") + "</w:fldSimple>" + run(" done"));
  return fixture;
}

// Character styles give their bold and italic through the styles they are based on; a run's own
// setting wins over its style's.
DocxFixture character_styles() {
  DocxFixture fixture;
  // StrongItalic sets italic only and takes bold from Strong. Loop is based on itself, so a walk
  // up the chain has to notice that and stop.
  fixture.styles =
      "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"StrongItalic\"><w:basedOn w:val=\"Strong\"/>"
      "<w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Loop\"><w:basedOn w:val=\"Loop\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Aside\"><w:name w:val=\"Aside\"/><w:rPr><w:i/></w:rPr></w:style>";
  // The run's own w:b of 0 beats Strong, and an unknown style changes nothing. In the second
  // paragraph italic comes from the paragraph style: upright turns it off, and the Strong run adds
  // bold to it.
  fixture.body = paragraph("", run("strong", "<w:rStyle w:val=\"Strong\"/>") + run(" ") +
                                   run("both", "<w:rStyle w:val=\"StrongItalic\"/>") + run(" ") +
                                   run("unbolded", "<w:rStyle w:val=\"Strong\"/><w:b w:val=\"0\"/>") + run(" ") +
                                   run("looped", "<w:rStyle w:val=\"Loop\"/>") + run(" ") +
                                   run("unknown", "<w:rStyle w:val=\"Missing\"/>")) +
                 paragraph("<w:pStyle w:val=\"Aside\"/>", run("aside ") + run("upright", "<w:i w:val=\"0\"/>") + run(" ") +
                                        run("strong", "<w:rStyle w:val=\"Strong\"/>"));
  return fixture;
}

// Pictures by DrawingML and by VML where the body shows them; one the body never shows at the end.
DocxFixture pictures() {
  DocxFixture fixture;
  // The third picture has a relationship and a part but no place in the body. It is extracted all
  // the same, and its link is put after the last paragraph.
  fixture.relationships = {{"rIdA", "image", "media/imageA.png"},
                           {"rIdB", "image", "media/imageB.gif"},
                           {"rIdC", "image", "media/imageC.png"}};
  fixture.parts = {{"word/media/imageA.png", "A"}, {"word/media/imageB.gif", "B"}, {"word/media/imageC.png", "C"}};
  fixture.body = word_paragraph("Before") + paragraph("", drawing("rIdA")) +
                 paragraph("", run("Logo: ") + vml_picture("rIdB")) + word_paragraph("After");
  return fixture;
}

DocxFixture headers_and_footers() {
  DocxFixture fixture;
  fixture.relationships = {{"rIdH1", "header", "header1.xml"},
                           {"rIdH2", "header", "header2.xml"},
                           {"rIdF1", "footer", "footer1.xml"},
                           {"rIdF2", "footer", "footer2.xml"}};
  // Both headers hold the same text and are written once; the empty footer gives nothing. The two
  // header paragraphs are joined by a hard line break, and the PAGE instruction is dropped in
  // favour of the stored result 1.
  fixture.parts = {
      {"word/header1.xml", word_part("w:hdr", word_paragraph("Acme") + word_paragraph("Confidential"))},
      {"word/header2.xml", word_part("w:hdr", word_paragraph("Acme") + word_paragraph("Confidential"))},
      {"word/footer1.xml",
       word_part("w:ftr", paragraph("", run("Page ") + "<w:r><w:instrText>PAGE</w:instrText></w:r>" + run("1")))},
      {"word/footer2.xml", word_part("w:ftr", word_paragraph(""))}};
  fixture.body = word_paragraph("Body");
  return fixture;
}

DocxFixture markup_like_text() {
  DocxFixture fixture;
  // Characters are escaped where they would act as markup. The 1. behind the bold text is not at
  // the start of a line, and a dash in a cell cannot begin a list, so both stay bare, while a bar
  // in a cell must be escaped.
  fixture.body = paragraph("", run("# not a heading *nor* [a](link) &lt;b&gt;")) +
                 paragraph("", run("2*3_4", "<w:b/>") + run(" 1. no list")) +
                 table({{plain_cell("a|b"), plain_cell("- c")}, {plain_cell("`d`"), plain_cell("e")}});
  return fixture;
}

// The fixture is a function, so its package is built only when its case runs. An empty elements
// list leaves the Markdown text as the one check.
struct Case {
  const char* what;
  DocxFixture (*fixture)();
  const char* markdown;
  std::vector<std::pair<std::string, std::vector<std::string>>> elements;  // tag, inner HTML of each
};

TEST(WordMarkdown, KeepsTheDocumentsStructure) {
  const Case cases[] = {
      {"headings by style",
       headings,
       "# Report\n\n# Scope\n\n### Detail\n\n###### Fine print\n\nBody text\n",
       {{"h1", {"Report", "Scope"}}, {"h3", {"Detail"}}, {"h6", {"Fine print"}}}},
      {"lists by numbering",
       numbered_lists,
       "- fruit\n  1. apple\n  2. pear\n- vegetables\n\nno longer a list\n\n1. open\n2. close\n",
       // An item's inner HTML runs to the first </li>: the list of apples opens inside fruit's item.
       {{"li", {"fruit\n<ol>\n<li>apple", "pear", "vegetables", "open", "close"}}}},
      {"merged cells",
       merged_cells,
       "| Wide | | Right |\n| --- | --- | --- |\n| Tall | b | c |\n| | e | f |\n",
       {{"th", {"Wide", "", "Right"}}, {"td", {"Tall", "b", "c", "", "e", "f"}}}},
      {"nested table",
       nested_table,
       "| Item | Detail |\n| --- | --- |\n| one<br>two<br>three<br>four | See:<br>x \\| y<br>z \\| |\n",
       {{"td", {"one<br>two<br>three<br>four", "See:<br>x | y<br>z |"}}}},
      {"notes and comments",
       notes_and_comments,
       "Fact[^1] and opinion[^2]\n\nAgain[^1][^3]\n\n[^1]: A book, p. 4\n\n[^2]: Comment by Ann: Check this\n\n"
       "[^3]: Last \\*word\\* second paragraph\n",
       {}},
      {"heading in a cell",
       heading_in_a_cell,
       "| **Totals** | Value |\n| --- | --- |\n| a | 1 |\n",
       {{"th", {"<strong>Totals</strong>", "Value"}}}},
      {"emphasis and links",
       emphasis_and_links,
       "**Bold** then *italic* ***both*** not bold nor italic **no-break**\xC2\xA0space\n\n"
       "See [the site](https://example.com/a_b), [spaced](<https://example.com/x y>) and a heading.\n\n"
       "Field [link 3](https://example.com/f) and [simple](https://example.com/s) done\n",
       {{"strong", {"Bold", "both", "no-break"}}, {"a", {"the site", "spaced", "link 3", "simple"}}}},
      {"character and paragraph styles", character_styles,
       "**strong** ***both*** unbolded looped unknown\n\n*aside* upright ***strong***\n",
       {{"strong", {"strong", "both", "strong"}}, {"em", {"<strong>both</strong>", "aside", "<strong>strong</strong>"}}}},
      {"pictures in place",
       pictures,
       "Before\n\n![](doc_images/image1.png)\n\nLogo: "
       "![](doc_images/image2.gif)\n\nAfter\n\n![](doc_images/image3.png)\n",
       {}},
      {"headers and footers once",
       headers_and_footers,
       "Body\n\n## Headers and footers\n\nAcme\\\nConfidential\n\nPage 1\n",
       {{"h2", {"Headers and footers"}}}},
      {"markup-like text",
       markup_like_text,
       "\\# not a heading \\*nor\\* \\[a\\](link) \\<b\\>\n\n**2\\*3\\_4** 1. no list\n\n"
       "| a\\|b | - c |\n| --- | --- |\n| \\`d\\` | e |\n",
       {{"p", {"# not a heading *nor* [a](link) &lt;b&gt;", "<strong>2*3_4</strong> 1. no list"}},
        {"th", {"a|b", "- c"}}}},
  };
  // Rendering is a second check, showing that the expected Markdown means to a real parser what
  // the case intends. Without cmark-gfm that half is skipped and the Markdown comparison still
  // runs.
  const bool gfm = platform::find_executable("cmark-gfm").has_value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Written written = extract(dir, c.fixture());
    EXPECT_EQ(written.markdown, c.markdown);
    if (!gfm) continue;
    for (const auto& [tag, inner] : c.elements) EXPECT_EQ(testing::html_elements(written.html, tag), inner) << tag;
  }
}

Written extract_file(const TempDir& dir, const std::filesystem::path& file, bool with_markdown) {
  // The copy is called doc whatever the source was named, so picture links read doc_images/ in
  // both formats. The extension is kept, so a .doc stays one.
  const auto copy = dir / ("doc" + file.extension().string());
  std::filesystem::copy_file(file, copy);
  WordExtractor extractor;
  extractor.write_markdown(with_markdown);
  extractor.extract(copy, dir / "out");
  Written written;
  if (std::filesystem::exists(dir / "out" / "doc.txt")) written.text = testing::read_file(dir / "out" / "doc.txt");
  if (std::filesystem::exists(dir / "out" / "doc.md")) {
    written.markdown = testing::read_file(dir / "out" / "doc.md");
    written.html = testing::render_gfm(written.markdown, dir.path()).value_or("");
  }
  return written;
}

// structure.doc is structure.docx saved as Word 97 by LibreOffice (make_fixtures.py): emphasis, a
// hyperlink, bullets with numbers nested in them, a numbered list, a footnote, a comment, an
// endnote, a table with a merged cell, a header and a footer. Both readers make one Markdown.
TEST(WordMarkdown, ADocGivesTheMarkdownOfTheDocxOfTheSameDocument) {
  TempDir docx_dir;
  TempDir doc_dir;
  const Written docx = extract_file(docx_dir, testing::repository_fixture("doc/structure.docx"));
  const Written doc = extract_file(doc_dir, testing::repository_fixture("doc/structure.doc"));
  EXPECT_EQ(doc.markdown, docx.markdown);
  // The numbered steps follow vegetables without a blank line, since the change of marker from
  // dash to number already starts a new list.
  EXPECT_EQ(docx.markdown,
            "# Structure\n\nPlain, **bold**, *italic* and ***both***.\n\n"
            "Visit [the site](https://example.com/a_b) today.\n\n"
            "- fruit\n  1. apple\n  2. pear\n- vegetables\n1. first step\n2. second step\n\n"
            "Fact[^1] and opinion![^2]\n\nLast word[^3].\n\n"
            "| **Wide** | | Right |\n| --- | --- | --- |\n| a | b | c |\n\nThe end.\n\n"
            "[^1]: A book, p. 4\n\n[^2]: Comment by Ann Lee: Check this\n\n[^3]: The last note.\n\n"
            "## Headers and footers\n\nAcme Corporation\n\nConfidential\n");
  if (doc.html.empty()) return;
  EXPECT_EQ(testing::html_elements(doc.html, "strong"), (std::vector<std::string>{"bold", "both", "Wide"}));
  EXPECT_EQ(testing::html_elements(doc.html, "a"), std::vector<std::string>{"the site"});
  EXPECT_EQ(testing::html_elements(doc.html, "li").front(), "fruit\n<ol>\n<li>apple");
}

TEST(WordMarkdown, ADocsPicturesStandWhereItsBodyShowsThem) {
  // layout.doc (make_fixtures.py) shows an inline picture, then a floating one beside text.
  TempDir dir;
  const Written doc = extract_file(dir, testing::repository_fixture("doc/layout.doc"));
  // The floating picture gets no paragraph of its own: its link stands at the beginning of the
  // text it floats beside, with no space between. Only this stretch is compared, not the whole
  // file.
  EXPECT_NE(doc.markdown.find("## Pictures\n\n![](doc_images/image1.png)\n\n"
                              "![](doc_images/image2.png)Text beside a floating picture.\n\nThe end.\n"),
            std::string::npos)
      << doc.markdown;
  EXPECT_NE(doc.markdown.find("See [the example site](http://example.com/hidden-target) and page 1."), std::string::npos);
}

// A .doc's runs carry the bold their paragraph style gives: a heading's adds nothing to it, a bold
// body style's is the paragraph's emphasis.
TEST(WordMarkdown, ADocHeadingStylesBoldIsNoEmphasis) {
  const std::string bold = testing::u16le(0x0835) + testing::u8le(1);
  testing::DocFixture fixture;
  fixture.piece("Title\rStrong words\r");
  fixture.styles = {{0, "Normal"}, {1, "Heading 1"}, {0x0FFE, "Strong body"}};
  // Both styles get the same bold, so the differing results, no marks in the title and asterisks
  // around Strong words, come down to one of them being a heading.
  fixture.style_groups = {{1, {1, 0, "", bold}}, {2, {1, 0, "", bold}}};
  fixture.marks = {testing::styled(1), testing::styled(2)};
  WordMarkdown markdown;
  formats::DocDocument::from_bytes(fixture.bytes())->read_body(markdown);
  EXPECT_EQ(markdown.take(), "# Title\n\n**Strong words**\n");
}

// The text file is laid out from the same reading whether or not the Markdown is asked for.
TEST(WordMarkdown, LeavesTheTextFileAsItIsWithout) {
  for (const auto fixture :
       {numbered_lists, merged_cells, nested_table, notes_and_comments, emphasis_and_links, pictures}) {
    TempDir with;
    TempDir without;
    const std::string text = extract(without, fixture(), false).text;
    // Two failed extractions would both give an empty text and compare equal, so the text must
    // first be shown to hold something.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(extract(with, fixture()).text, text);
  }
  for (const char* name : {"doc/layout.doc", "doc/structure.doc"}) {
    TempDir with;
    TempDir without;
    const std::string text = extract_file(without, testing::repository_fixture(name), false).text;
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_EQ(extract_file(with, testing::repository_fixture(name)).text, text) << name;
  }
}

// Loops and depths a hostile document may hold end, and leave the body's text in place.
TEST(WordMarkdown, HostileShapesEnd) {
  DocxFixture fixture;
  // A and B name each other as base, so a search up the chain for an inherited property would not
  // end by itself.
  fixture.styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:name w:val=\"A\"/><w:basedOn w:val=\"B\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:name w:val=\"B\"/><w:basedOn w:val=\"A\"/></w:style>"
      "<w:style w:type=\"numbering\" w:styleId=\"L\"><w:name w:val=\"L\"/><w:pPr>" +
      numbered(3, 0) + "</w:pPr></w:style>";
  fixture.relationships = {{"rIdNumbering", "numbering", "numbering.xml"}};
  // Numbering 3 stands for the levels of style L, whose numbering is 3 again.
  fixture.parts = {{"word/numbering.xml",
                    word_part("w:numbering",
                              "<w:abstractNum w:abstractNumId=\"1\"><w:numStyleLink w:val=\"L\"/></w:abstractNum>"
                              "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"1\"/></w:num>"
                              "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/></w:num>")}};
  std::string nested = word_paragraph("deep");
  // Each pass wraps the last result in one more table, so the innermost paragraph lies 2000 tables
  // deep, and 2001 once inside the body's own table.
  for (int i = 0; i < 2000; ++i) nested = table({{cell(nested)}});
  // Number 4 leads over style L to number 3 and back to the same link without finding a level, and
  // level 99 is beyond the nine a list has; those paragraphs are expected as plain text. The huge
  // span must not turn into as many columns.
  fixture.body = paragraph("<w:pStyle w:val=\"A\"/>", run("looped style")) + paragraph(numbered(4, 7), run("linked")) +
                 paragraph(numbered(4, 99), run("level out of range")) +
                 table({{cell(word_paragraph("cell") + nested, "<w:gridSpan w:val=\"99999999\"/>")}});
  TempDir dir;
  const Written written = extract(dir, fixture);
  EXPECT_NE(written.markdown.find("looped style\n\nlinked\n\nlevel out of range"), std::string::npos);
  EXPECT_NE(written.markdown.find("| cell<br>deep |"), std::string::npos);
}

}  // namespace
}  // namespace vellumor
