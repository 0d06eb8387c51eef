// The Markdown each extractor writes beside its usual outputs when the run asks for it, read back
// through GitHub's renderer; and none when it does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "extractors/excel.h"
#include "extractors/pdf.h"
#include "extractors/powerpoint.h"
#include "extractors/word.h"
#include "formats/docx_fixture.h"
#include "formats/pptx_fixture.h"
#include "formats/xlsx_fixture.h"
#include "support/gfm.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::html_elements;
using testing::TempDir;

// What one run gave, in three forms, so a test can check the exact Markdown and then what a
// renderer makes of it.
struct Written {
  ExtractionResult result;
  std::string markdown;  // "" when no Markdown file was written
  std::string html;      // the Markdown rendered; "" without cmark-gfm
};

// Turns Markdown on for this extractor, where it stays on, and runs it once. The file is looked up
// by the document's plain stem, so test documents need names that sanitizing leaves alone, such as
// "report". When it is missing, both strings stay empty and the caller's comparison fails.
Written extract(BaseExtractor& extractor, const std::filesystem::path& document, const TempDir& dir) {
  extractor.write_markdown(true);
  Written written{extractor.extract(document, dir / "out"), {}, {}};
  const auto file = dir / "out" / (document.stem().string() + ".md");
  if (!std::filesystem::exists(file)) return written;
  written.markdown = testing::read_file(file);
  // The Markdown must also be listed among the extracted files, not just exist on disk.
  EXPECT_NE(std::find(written.result.extracted_files.begin(), written.result.extracted_files.end(), file),
            written.result.extracted_files.end());
  written.html = testing::render_gfm(written.markdown, dir.path()).value_or("");
  return written;
}

// Tests ask this after comparing the raw Markdown, so a machine without the renderer still checks
// the text and skips the HTML part alone.
bool has_gfm() { return platform::find_executable("cmark-gfm").has_value(); }

TEST(MarkdownOutputs, WordHeadingsListsAndTables) {
  TempDir dir;
  testing::DocxFixture fixture;
  // Each style is an id and a name; paragraphs refer to the id, and the name decides the Markdown.
  // "title" gives one hash and "heading 2" two, while "heading 9" is held to six, the deepest
  // level Markdown has. "List Bullet 2" is indented by two spaces to nest under the item before
  // it.
  fixture.styles = testing::word_style("Normal", "Normal", true) + testing::word_style("T", "title") +
                   testing::word_style("H2", "heading 2") + testing::word_style("H9", "heading 9") +
                   testing::word_style("LB", "List Bullet") + testing::word_style("LB2", "List Bullet 2") +
                   testing::word_style("LN", "List Number");
  // Text goes in as raw XML, so the entities are angle brackets by the time they are read, and the
  // Markdown must escape them or they would act as a tag. The bar in "North | East" is escaped
  // too, or it would split the cell in two.
  fixture.body = testing::word_paragraph("Quarterly *report*", "T") + testing::word_paragraph("Results", "H2") +
                 testing::word_paragraph("Deep", "H9") + testing::word_paragraph("Plain text &lt;b&gt;", "") +
                 testing::word_paragraph("first", "LB") + testing::word_paragraph("inner", "LB2") +
                 testing::word_paragraph("one", "LN") +
                 testing::word_table({{"Region", "Sales"}, {"North | East", "12"}, {"South", ""}});
  fixture.write(dir / "report.docx");
  WordExtractor extractor;
  const Written written = extract(extractor, dir / "report.docx", dir);
  ASSERT_FALSE(written.markdown.empty());
  EXPECT_EQ(written.markdown,
            "# Quarterly \\*report\\*\n\n## Results\n\n###### Deep\n\nPlain text \\<b\\>\n\n- first\n  - inner\n"
            "1. one\n\n| Region | Sales |\n| --- | --- |\n| North \\| East | 12 |\n| South | |\n");
  if (!has_gfm()) GTEST_SKIP() << "cmark-gfm is not installed";
  // The asterisks come back as plain characters, which shows that the escapes work in the
  // renderer. Header cells are th elements, so the td list starts at the second row.
  EXPECT_EQ(html_elements(written.html, "h1"), std::vector<std::string>{"Quarterly *report*"});
  EXPECT_EQ(html_elements(written.html, "td"), (std::vector<std::string>{"North | East", "12", "South", ""}));
}

TEST(MarkdownOutputs, SlidesWithTitlesBulletsTablesGroupsAndNotes) {
  TempDir dir;
  testing::PptxFixture fixture;
  // The four paragraphs are a top-level bullet, a nested one, one with its bullet turned off, and
  // one of mixed runs that keeps the placeholder's bullet. The third therefore ends the list and
  // stands as a paragraph, and the fourth starts a new list.
  const std::string bullets = testing::pptx_shape(
      {"<a:pPr lvl=\"0\"/>" + testing::pptx_run("Top point"), "<a:pPr lvl=\"1\"/>" + testing::pptx_run("Sub point"),
       "<a:pPr><a:buNone/></a:pPr>" + testing::pptx_run("No bullet here"),
       "<a:r><a:rPr b=\"1\"/><a:t>Bold</a:t></a:r><a:r><a:rPr/><a:t> and </a:t></a:r>"
       "<a:r><a:rPr i=\"1\"><a:hlinkClick r:id=\"rIdLink\"/></a:rPr><a:t>a link</a:t></a:r>"},
      "body");
  // The first cell spans two columns and the next is its continuation, whose text "hidden" must
  // not come out. It still yields an empty cell, which keeps the header row at two columns like
  // the row below. The two paragraphs in "left" are joined by a line break tag, since a Markdown
  // row has to stay on one line.
  const std::string merged_table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/"
      "2006/table\"><a:tbl><a:tr h=\"1\"><a:tc gridSpan=\"2\"><a:txBody><a:bodyPr/><a:p>" +
      testing::pptx_run("Both columns") + "</a:p></a:txBody></a:tc><a:tc hMerge=\"1\"><a:txBody><a:bodyPr/><a:p>" +
      testing::pptx_run("hidden") + "</a:p></a:txBody></a:tc></a:tr><a:tr h=\"1\"><a:tc><a:txBody><a:bodyPr/><a:p>" +
      testing::pptx_run("left") + "</a:p><a:p>" + testing::pptx_run("second line") +
      "</a:p></a:txBody></a:tc><a:tc><a:txBody><a:bodyPr/><a:p>" + testing::pptx_run("right") +
      "</a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // Each slide is its shapes followed by its notes. The first has a title and notes, which give a
  // named heading and a quote; the second has neither, so its heading is the bare number and no
  // quote follows.
  fixture.slides = {
      {testing::pptx_shape({testing::pptx_run("Welcome")}, "title") + bullets,
       testing::pptx_shape({testing::pptx_run("Say hello")}, "body")},
      {merged_table + testing::pptx_group(testing::pptx_shape({testing::pptx_run("Inside a group")})), {}},
  };
  // Belongs to slide index 0, and its id must match the one in the linked run above, or the link
  // has no target.
  fixture.further_relationships = {{0, {"rIdLink", "hyperlink", "https://example.com/deck", true}}};
  fixture.write(dir / "deck.pptx");
  PowerPointExtractor extractor(false);
  const Written written = extract(extractor, dir / "deck.pptx", dir);
  EXPECT_EQ(written.markdown,
            "## Slide 1: Welcome\n\n- Top point\n  - Sub point\n\nNo bullet here\n\n"
            "- **Bold** and [a link](https://example.com/deck)\n\n> Say hello\n"
            "\n## Slide 2\n\n| Both columns | |\n| --- | --- |\n| left<br>second line | right |\n\nInside a group\n");
  // The text file is as it was: a group's members and tables are not in it.
  EXPECT_EQ(testing::read_file(dir / "out" / "deck.txt").find("Inside a group"), std::string::npos);
  if (!has_gfm()) GTEST_SKIP() << "cmark-gfm is not installed";
  EXPECT_EQ(html_elements(written.html, "h2"), (std::vector<std::string>{"Slide 1: Welcome", "Slide 2"}));
  EXPECT_EQ(html_elements(written.html, "th"), (std::vector<std::string>{"Both columns", ""}));
  EXPECT_EQ(html_elements(written.html, "td"), (std::vector<std::string>{"left<br>second line", "right"}));
}

// Sheets as sections, each table what its CSV holds; a long sheet shows its first 2,000 rows.
TEST(MarkdownOutputs, WorkbookSheetsAsSectionsOfTheirCsv) {
  TempDir dir;
  std::string long_sheet = testing::row(1, testing::inline_cell("A1", "n"));
  // Rows 2 to 2003 make 2002 data rows under the header. The first 2000 of them hold 2 to 2001, so
  // 2001 is the last number shown.
  for (int r = 2; r <= 2003; ++r) long_sheet += testing::row(r, testing::number_cell("A" + std::to_string(r), std::to_string(r)));
  testing::XlsxFixture()
      .sheet("Prices", testing::row(1, testing::inline_cell("A1", "Item") + testing::inline_cell("B1", "Price")) +
                           testing::row(2, testing::inline_cell("A2", "Pipe | and *star*") +
                                               testing::number_cell("B2", "1.5")) +
                           testing::row(3, testing::inline_cell("A3", "two\nlines")))
      .sheet("Empty", "")
      .sheet("Long list", long_sheet)
      .write(dir / "book.xlsx");
  ExcelExtractor extractor;
  const Written written = extract(extractor, dir / "book.xlsx", dir);
  // Row 3 has no cell in column B and is filled up with an empty one to keep the columns even. The
  // sheet "Empty" gets no section, so "Long list" follows at once.
  const std::string start =
      "## Prices\n\n| Item | Price |\n| --- | --- |\n| Pipe \\| and \\*star\\* | 1.5 |\n| two<br>lines | |\n\n"
      "## Long list\n\n| n |\n| --- |\n| 2 |\n";
  EXPECT_EQ(written.markdown.substr(0, start.size()), start);
  // The link is relative to the Markdown file, which lies beside the workbook's folder. The
  // underscore is escaped in the label but not in the target, where it is part of the path.
  EXPECT_TRUE(written.markdown.ends_with("| 2001 |\n\nThe first 2000 of 2002 rows; all of them are in "
                                         "[long\\_list.csv](book/long_list.csv).\n"))
      << written.markdown.substr(written.markdown.size() - 200);
  if (!has_gfm()) GTEST_SKIP() << "cmark-gfm is not installed";
  EXPECT_EQ(html_elements(written.html, "h2"), (std::vector<std::string>{"Prices", "Long list"}));
  // Prices gives a header and 2 rows, Long list a header and 2000: 3 + 2001.
  EXPECT_EQ(html_elements(written.html, "tr").size(), 3u + 2001u);
}

// Headings by type size, lines joined into paragraphs and a split word joined again, bullets.
TEST(MarkdownOutputs, PdfPagesRebuiltIntoParagraphsAndHeadings) {
  TempDir dir;
  testing::PdfBuilder pdf;
  // Most of the text is 11 points, so 24 and 16 become heading levels one and two. The three lines
  // set 14 points apart form one paragraph, and "com-" at a line's end joins "pany" into
  // "company". The doubled backslash passes an octal escape on to the PDF, which reads it as the
  // bullet sign.
  pdf.add_page(
      "BT /F1 24 Tf 72 720 Td (Annual Review) Tj ET "
      "BT /F1 16 Tf 72 680 Td (Summary) Tj ET "
      "BT /F1 11 Tf 72 650 Td 14 TL (The year went well and the com-) Tj T* (pany grew in every region we) Tj T* "
      "(serve, as the tables show.) Tj ET "
      "BT /F1 11 Tf 72 560 Td 14 TL (\\225 first point) Tj T* (\\225 second point) Tj ET");
  // A page without text still gets its heading, so the page numbers stay complete.
  pdf.add_page("");
  pdf.write(dir / "review.pdf");
  PDFExtractor extractor;
  const Written written = extract(extractor, dir / "review.pdf", dir);
  EXPECT_EQ(written.markdown,
            "## Page 1\n\n# Annual Review\n\n## Summary\n\nThe year went well and the company grew in every region we "
            "serve, as the tables show.\n\n- first point\n- second point\n\n## Page 2\n");
  if (!has_gfm()) GTEST_SKIP() << "cmark-gfm is not installed";
  EXPECT_EQ(html_elements(written.html, "li"), (std::vector<std::string>{"first point", "second point"}));
}

TEST(MarkdownOutputs, NoneWithoutTheChoice) {
  TempDir dir;
  testing::DocxFixture fixture;
  fixture.body = testing::word_paragraph("Hello");
  fixture.write(dir / "note.docx");
  WordExtractor extractor;
  // Calls extract() directly because the helper above would switch Markdown on. Comparing the
  // whole file list shows that nothing but the text file is reported.
  const auto result = extractor.extract(dir / "note.docx", dir / "out");
  EXPECT_EQ(testing::as_paths(result.extracted_files), std::vector<std::filesystem::path>{dir / "out" / "note.txt"});
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "note.md"));
}

}  // namespace
}  // namespace vellumor
