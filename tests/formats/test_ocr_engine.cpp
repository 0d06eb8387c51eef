/*
 * Follows a PDF page on its way to recognised text: picture_coverage measures how much of it is
 * picture, draw_grey_page turns it into grey pixels, and OcrEngine reads those while a callback
 * hears the word count and may stop it. The language check and the choice of resolution have
 * tables of cases of their own. Reading needs Tesseract's English data on the machine.
 */
#include "formats/ocr_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "formats/mupdf_context.h"
#include "formats/mupdf_document.h"
#include "formats/mupdf_scanned_page.h"
#include "support/pdf_builder.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using testing::repository_fixture;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OcrLanguages, ProblemsAreNamedWithWhatToInstall) {
  struct Case {
    const char* languages;
    const char* problem_part;  // "" when the languages can be read
  };
  // Missing languages are gathered into one message, and a package name has a hyphen where the
  // language has an underscore: chi_zz gives chi-zz.
  const Case cases[] = {
      {"eng", ""},
      {"eng+zzz", "OCR language data not installed: zzz ("},
      {"zzz+chi_zz", "install the Debian packages tesseract-ocr-zzz, tesseract-ocr-chi-zz)"},
      // A language is part of a file path inside Tesseract: nothing but plain names passes.
      {"../../etc/passwd", "is not a list of OCR languages"},
      {"eng+", "is not a list of OCR languages"},
      {"", "is not a list of OCR languages"},
      {"eng deu", "is not a list of OCR languages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languages);
    const std::string problem = ocr_language_problem(c.languages);
    // Needs its own branch because every string contains the empty one, so contains would accept a
    // problem here.
    if (std::string(c.problem_part).empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_TRUE(contains(problem, c.problem_part)) << problem;
    }
  }
  EXPECT_THROW(OcrEngine("eng+zzz"), std::runtime_error);
}

TEST(OcrEngine, ReadsADrawnScanStopsWhenAskedAndReadsAgainAfter) {
  const MuPdfContext context;
  const PdfDocument document(context, repository_fixture("ocr/scanned_letter.pdf"));
  const PdfPage page = document.load_page(0);
  EXPECT_NEAR(picture_coverage(page), 1.0, 0.01);
  const GreyPixmap drawn = draw_grey_page(page, 300);
  ASSERT_TRUE(drawn.has_ink());

  OcrEngine engine("eng");
  int calls = 0;
  // The callback returns true to go on. ++calls < 3 holds for calls 1 and 2 and fails at the
  // third, which ends the read with OcrStopped.
  EXPECT_THROW(engine.read(drawn.image(), [&](int) { return ++calls < 3; }), OcrStopped);
  EXPECT_EQ(calls, 3);

  int last_words = 0;
  // Uses the same engine again, so a stopped read must leave it usable.
  const OcrText read = engine.read(drawn.image(), [&](int words) {
    last_words = words;
    return true;
  });
  EXPECT_TRUE(contains(read.text, "Minutes of the harbour committee")) << read.text;
  EXPECT_TRUE(contains(read.text, "Margaret Holloway")) << read.text;
  EXPECT_GE(read.words, 30);
  EXPECT_GE(read.mean_confidence, 80);
  EXPECT_GT(last_words, 0);
}

TEST(ScannedPage, PicturesInkAndResolution) {
  testing::TempDir dir;
  testing::PdfBuilder builder;
  builder.add_text_page({"Only text here"});
  builder.add_page("");
  // A picture on a quarter of the page.
  const int image = builder.add_raw_image(2, 2, "/DeviceGray", std::string(4, '\0'));
  // The matrix stretches the picture to 306 by 396 points, half of 612 by 792 each way, hence the
  // coverage of 0.25. Its zero bytes are black, so the page has ink.
  builder.add_page("q 306 0 0 396 0 0 cm /Im Do Q", "/XObject << /Im " + testing::reference(image) + " >>");
  builder.write(dir / "pages.pdf");
  const MuPdfContext context;
  const PdfDocument document(context, dir / "pages.pdf");
  EXPECT_EQ(picture_coverage(document.load_page(0)), 0.0);
  EXPECT_FALSE(draw_grey_page(document.load_page(1), 72).has_ink());
  EXPECT_NEAR(picture_coverage(document.load_page(2)), 0.25, 0.001);
  EXPECT_TRUE(draw_grey_page(document.load_page(2), 72).has_ink());

  struct Case {
    const char* name;
    fz_rect bounds;
    int dpi;
  };
  const float huge = std::numeric_limits<float>::max();
  const Case cases[] = {
      {"a letter page", {0, 0, 612, 792}, 300},
      // 60 million pixels over a 40 by 30 inch poster: 223 dpi.
      {"a poster", {0, 0, 2880, 2160}, 223},
      {"a page of 200 inches a side", {0, 0, 14400, 14400}, 38},
      {"no area", {0, 0, 0, 792}, 0},
      {"an endless page", {0, 0, huge, huge}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bounds are in points, 72 to the inch. The 200 inch page has 40,000 square inches, and the
    // square root of 60e6 / 40,000 is 38.7, cut to 38 to stay within the pixel limit. The letter
    // page needs about 8.4 million pixels at 300 dpi and keeps it. 0 means that no resolution
    // fits.
    EXPECT_EQ(ocr_resolution(c.bounds, 300, 60e6), c.dpi);
  }
}

}  // namespace
}  // namespace vellumor::formats
