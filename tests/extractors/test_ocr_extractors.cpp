// Scans of text: PDF pages without a text layer, counted and left without text by default and read
// by OCR on request, and Word pictures that are scans, read on request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractors/pdf.h"
#include "extractors/powerpoint.h"
#include "extractors/word.h"
#include "formats/docx_fixture.h"
#include "formats/ocr_engine.h"
#include "formats/pptx_fixture.h"
#include "support/pdf_builder.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::read_file;
using testing::repository_fixture;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What one read gave back: the extractor's result and the contents of its text file. The text
// stays empty when no such file was written.
struct Read {
  ExtractionResult result;
  std::string text;
};

// Reads one PDF into a subfolder of dir. A null languages leaves OCR off and writes to "plain"; a
// string such as "eng" turns it on and writes to "ocr". Different PDFs can share a TempDir because
// the text file carries the PDF's stem, but a second OCR read of the same PDF would land on the
// first one's output.
Read read_pdf(const std::filesystem::path& pdf, const TempDir& dir, const char* languages, int page_workers = 1) {
  PDFExtractor extractor;
  extractor.page_workers = page_workers;
  if (languages) extractor.read_scanned_pages(languages);
  const auto output = dir / (languages ? "ocr" : "plain");
  Read read{extractor.extract(pdf, output), ""};
  // The stem is used as it stands, so a PDF read through here needs a name the extractor keeps.
  // Report.PDF, for one, would come out as report.txt.
  const auto text_file = output / (pdf.stem().string() + ".txt");
  if (std::filesystem::exists(text_file)) read.text = read_file(text_file);
  return read;
}

TEST(PdfOcr, WithoutTheChoiceScansAreCountedAndTheOutputIsUnchanged) {
  TempDir dir;
  const Read scanned = read_pdf(repository_fixture("ocr/scanned_letter.pdf"), dir, nullptr);
  EXPECT_TRUE(scanned.result.success);
  EXPECT_EQ(scanned.result.scanned_pages, 1);
  EXPECT_TRUE(contains(scanned.text, "[No text on this page]"));
  // The entry is missing rather than 0 when OCR was not asked for, which tells that case apart
  // from OCR that found nothing to read.
  EXPECT_EQ(scanned.result.metadata.find("ocr_pages"), nullptr);
  EXPECT_TRUE(scanned.result.warnings.empty());
  // An invisible text layer under the picture is text.
  EXPECT_EQ(read_pdf(repository_fixture("ocr/image_over_text.pdf"), dir, nullptr).result.scanned_pages, 0);
}

TEST(PdfOcr, ScannedPagesTakeTheirPlaceAmongTextPagesOnEveryWorker) {
  for (const int workers : {1, 2}) {
    SCOPED_TRACE(workers);
    TempDir dir;
    const Read read = read_pdf(repository_fixture("ocr/mixed_pages.pdf"), dir, "eng", workers);
    ASSERT_TRUE(read.result.success);
    // scanned_pages counts the pages left without their text, so it falls to 0 once both scans are
    // read, and ocr_pages holds the 2 instead.
    EXPECT_EQ(read.result.scanned_pages, 0);
    EXPECT_EQ(std::get<std::int64_t>(*read.result.metadata.find("ocr_pages")), 2);
    EXPECT_EQ(read.result.warnings, std::vector<std::string>{"Text of 2 pages was read by OCR"});
    const auto page1 = read.text.find("Page 1\n");
    const auto letter = read.text.find("Minutes of the harbour committee");
    const auto page2 = read.text.find("Page 2\n");
    const auto own_text = read.text.find("Page two has a text layer of its own.");
    const auto page3 = read.text.find("Page 3\n");
    // Starting at the heading of page 3 passes over a match in the letter on page 1. Were that
    // heading missing, page3 would be npos, this search would give npos too, and the assertion
    // below would fail.
    const auto letter_again = read.text.find("Margaret Holloway", page3);
    ASSERT_NE(letter_again, std::string::npos) << read.text;
    // npos is the largest value, so a missing piece also breaks the chain: if letter were npos,
    // letter < page2 would be false.
    EXPECT_TRUE(page1 < letter && letter < page2 && page2 < own_text && own_text < page3) << read.text;
    EXPECT_FALSE(contains(read.text, "[No text on this page]"));
  }
}

TEST(PdfOcr, TextLayersBlankPagesAndMissingLanguagesAreLeftAsTheyAre) {
  TempDir dir;
  const Read over = read_pdf(repository_fixture("ocr/image_over_text.pdf"), dir, "eng");
  EXPECT_TRUE(contains(over.text, "Invisible layer of the scanned minutes"));
  EXPECT_FALSE(contains(over.text, "harbour"));
  // A page with a text layer keeps that layer and is not read by OCR, even though its picture
  // shows other words. With OCR on, the entry is present and 0.
  EXPECT_EQ(std::get<std::int64_t>(*over.result.metadata.find("ocr_pages")), 0);
  EXPECT_TRUE(over.result.warnings.empty());

  testing::PdfBuilder builder;
  // A page without content has no picture to read, so it must neither count as read by OCR nor
  // make the document fail.
  builder.add_page("");
  builder.write(dir / "blank.pdf");
  const Read blank = read_pdf(dir / "blank.pdf", dir, "eng");
  EXPECT_TRUE(blank.result.success);
  EXPECT_EQ(std::get<std::int64_t>(*blank.result.metadata.find("ocr_pages")), 0);

  // The run refuses such a language at its start; a reader given one still ends the document
  // soundly, the page unread and the reason given.
  const Read missing = read_pdf(repository_fixture("ocr/scanned_letter.pdf"), dir, "zzz");
  EXPECT_TRUE(missing.result.success);
  ASSERT_EQ(missing.result.warnings.size(), 1u);
  EXPECT_TRUE(contains(missing.result.warnings[0], "OCR of page 1 failed: OCR language data not installed: zzz"))
      << missing.result.warnings[0];
}

// A scanned letter pasted into a document, and a picture too small to hold a page of text.
testing::DocxFixture document_with_pictures(const std::string& body) {
  testing::DocxFixture fixture;
  fixture.body = body;
  // The body has no reference to either picture; they are reachable through these relationships
  // alone. The letter comes first and so becomes picture 1, the icon picture 2.
  fixture.relationships = {{"rIdLetter", "image", "media/image1.png"}, {"rIdIcon", "image", "media/image2.jpeg"}};
  fixture.parts = {{"word/media/image1.png", read_file(repository_fixture("ocr/letter.png"))},
                   {"word/media/image2.jpeg", testing::tiny_jpeg()}};
  return fixture;
}

// Runs the same two pictures through three cases: text before the scan, no text of its own, and
// OCR left off. In the second the picture's block opens the file, with no blank line before it.
TEST(WordOcr, PicturesThatAreScansAddTheirTextAfterTheDocumentsOwn) {
  struct Case {
    const char* name;
    std::string body;
    bool ocr;
    std::string text;  // the text file's start, or all of it without OCR
  };
  const std::string picture_block = "[Text in picture 1]\n\nMinutes of the harbour committee\n";
  const Case cases[] = {
      {"text and a scan", testing::word_paragraph("See the letter below."), true, "See the letter below.\n\n" + picture_block},
      {"only a scan", "", true, picture_block},
      {"no OCR asked for", testing::word_paragraph("See the letter below."), false, "See the letter below.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    document_with_pictures(c.body).write(dir / "letter.docx");
    WordExtractor extractor;
    if (c.ocr) extractor.read_text_in_pictures(std::make_shared<formats::OcrEnginePool>("eng"));
    const ExtractionResult result = extractor.extract(dir / "letter.docx", dir / "out");
    EXPECT_TRUE(result.success);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    const std::string text = read_file(dir / "out/letter.txt");
    // Just the start is compared, because the rest of the letter follows the block's first line.
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    EXPECT_EQ(contains(text, "Margaret Holloway"), c.ocr) << text;
    // The icon is too small to be taken for a scan, so it gets no heading, yet its number stays
    // used.
    EXPECT_FALSE(contains(text, "[Text in picture 2]"));
    const auto* read_pictures = result.metadata.find("ocr_pictures");
    if (c.ocr) {
      ASSERT_NE(read_pictures, nullptr);
      EXPECT_EQ(std::get<std::int64_t>(*read_pictures), 1);
    } else {
      EXPECT_EQ(read_pictures, nullptr);
    }
    // The count is the same with OCR on and off: text read from a picture goes into the existing
    // text file and adds no file.
    EXPECT_EQ(result.extracted_files.size(), 3u);
  }
}

// Slides keep their pictures apart from their text: the scans among them are read after the
// slides, each once, however many slides show it.
TEST(PowerPointOcr, PicturesThatAreScansAddTheirTextAfterTheSlides) {
  TempDir dir;
  testing::PptxFixture fixture;
  fixture.slides.resize(2);
  fixture.slides[0].shapes = testing::pptx_shape({"<a:r><a:t>Harbour works</a:t></a:r>"}, "title");
  // Pictures are numbered in this order across slides: the icon is 1, the letter on the first
  // slide 2, and the same letter on the second slide 3. The text therefore appears under number 2
  // and ocr_pictures is 1.
  fixture.pictures = {{0, "icon.jpeg"}, {0, "letter.png"}, {1, "letter.png"}};
  fixture.parts = {{"ppt/media/letter.png", read_file(repository_fixture("ocr/letter.png"))},
                   {"ppt/media/icon.jpeg", testing::tiny_jpeg()}};
  fixture.write(dir / "deck.pptx");
  for (const bool ocr : {false, true}) {
    SCOPED_TRACE(ocr);
    PowerPointExtractor extractor;
    if (ocr) extractor.read_text_in_pictures(std::make_shared<formats::OcrEnginePool>("eng"));
    // Separate folders keep the plain run's deck.txt from being mistaken for the OCR run's.
    const auto output = dir / (ocr ? "ocr" : "plain");
    const ExtractionResult result = extractor.extract(dir / "deck.pptx", output);
    EXPECT_TRUE(result.success);
    const std::string text = read_file(output / "deck.txt");
    const auto block = text.find("\n[Text in picture 2]\n\nMinutes of the harbour committee\n");
    EXPECT_EQ(block != std::string::npos, ocr) << text;
    if (ocr) {
      // Both slides come before the block, although its picture is first shown on slide 1. A
      // missing SLIDE 2 would give npos and fail here too.
      EXPECT_LT(text.find("SLIDE 2"), block);
      EXPECT_EQ(std::get<std::int64_t>(*result.metadata.find("ocr_pictures")), 1);
    }
    EXPECT_FALSE(contains(text, "[Text in picture 1]"));
    EXPECT_FALSE(contains(text, "[Text in picture 3]"));
  }
}

}  // namespace
}  // namespace vellumor
