/*
 * Writes small packages into a temporary folder, opens them as PptxDocument and checks what comes
 * back. The first test reads slides, shapes and notes; the second expects the constructor itself
 * to throw PackageError. The TempDir is declared before the document, so it is destroyed after it
 * and the file stays in place while the deck is read.
 */
#include <gtest/gtest.h>

#include "formats/pptx_document.h"
#include "formats/pptx_fixture.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using testing::pptx_runs;
using testing::pptx_shape;

TEST(PptxDocument, SlidesFollowTheSlideListAndShapesKeepTreeOrder) {
  testing::TempDir dir;
  testing::PptxFixture fixture;
  fixture.slides = {
      {pptx_shape(pptx_runs({"First"}), "title") + testing::pptx_picture() +
           testing::pptx_group(pptx_shape(pptx_runs({"grouped"}))) + testing::pptx_table("cell") +
           testing::pptx_connector() +
           pptx_shape({testing::pptx_run("line") + "<a:br/>" + testing::pptx_run("break") +
                           "<a:fld id=\"{1}\" type=\"slidenum\"><a:t>3</a:t></a:fld>",
                       "<a:endParaRPr/>"}),
       std::nullopt},
      {pptx_shape(pptx_runs({"Second"})), pptx_shape(pptx_runs({"image"}), "sldImg") +
                                             pptx_shape(pptx_runs({"Say", "this"}), "body")},
      {"", pptx_shape(pptx_runs({"no body placeholder"}))},
  };
  fixture.write(dir / "deck.pptx");

  PptxDocument deck(dir / "deck.pptx");
  ASSERT_EQ(deck.slide_count(), 3u);

  const SlideText first = deck.slide(0);
  // Six top-level entries: title, picture, group, table, connector and the last text shape. The
  // shape inside the group gets no entry of its own.
  ASSERT_EQ(first.shapes.size(), 6u);
  EXPECT_TRUE(first.shapes[0].has_text_body);
  EXPECT_EQ(first.shapes[0].text, "First");
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_FALSE(first.shapes[i].has_text_body) << i;
  // The break becomes a newline, the slide number field adds its stored "3", and the empty second
  // paragraph leaves the final newline.
  EXPECT_EQ(first.shapes[5].text, "line\nbreak3\n");
  EXPECT_FALSE(first.has_notes_page);
  EXPECT_FALSE(first.notes_text.has_value());

  const SlideText second = deck.slide(1);
  EXPECT_EQ(second.shapes.at(0).text, "Second");
  EXPECT_TRUE(second.has_notes_page);
  // The text of the sldImg placeholder is left out of the notes.
  EXPECT_EQ(second.notes_text, "Say\nthis");

  const SlideText third = deck.slide(2);
  EXPECT_TRUE(third.shapes.empty());
  EXPECT_TRUE(third.has_notes_page);
  // A notes page without a body placeholder still counts as a page but gives no text, which
  // differs from empty text.
  EXPECT_FALSE(third.notes_text.has_value());
}

TEST(PptxDocument, ADocumentOfAnotherKindIsNotAPresentation) {
  testing::TempDir dir;
  testing::ZipFixture()
      .add("_rels/.rels", testing::relationships_xml({{"rId1", "officeDocument", "word/document.xml"}}))
      .add("word/document.xml", "<w:document xmlns:w=\"urn:w\"/>")
      .write(dir / "renamed.pptx");
  try {
    PptxDocument deck(dir / "renamed.pptx");
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_STREQ(error.what(), "not a valid .pptx file (its main part is not a presentation)");
  }
}

}  // namespace
}  // namespace vellumor::formats
