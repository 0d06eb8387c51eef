/*
 * Builds tiny PDFs whose pixels are known and checks what extract_image and page_image_xrefs make
 * of them. Object numbers handed out by the builder are the link: a test keeps them while
 * building, writes the file, opens it and asks for those objects. Decoded images are compared
 * pixel by pixel as PNGs, JPEG streams byte by byte, and the page walk by its list of object
 * numbers.
 */
#include "formats/mupdf_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using testing::PdfBuilder;
using testing::reference;
using testing::TempDir;

// Takes ints so that samples above 127 need no casts at the call, and appends them one by one so
// that zero samples do not end the string early.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// Opens the built document and extracts object xref from it.
ExtractedImage extract_from(const PdfBuilder& builder, int xref) {
  // Locals are destroyed in reverse order: the document goes before its context, and the directory
  // last. Callers read the returned image after that, so it must not depend on any of them.
  TempDir dir;
  const auto file = builder.write(dir / "images.pdf");
  const MuPdfContext context;
  const PdfDocument document(context, file);
  return extract_image(document, xref);
}

// A differing channel count fails at once. Otherwise each channel may be off by the tolerance:
// with 3, an expected 128 accepts 125 to 131.
bool close_to(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance = 3) {
  if (actual.size() != expected.size()) return false;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) return false;
  }
  return true;
}

std::string text_of(const std::vector<int>& values) {
  std::string text;
  for (int value : values) text += std::to_string(value) + " ";
  return text;
}

TEST(MuPdfImages, DecodedImagesBecomeCorrectLookingPngs) {
  struct Case {
    const char* name;
    std::string colorspace;
    std::string samples;  // two pixels, 8 bits per component
    std::string extra;    // further image dictionary entries
    int channels;
    std::vector<int> first, second;
  };
  PdfBuilder builder;
  // Mask samples act as alpha: 255 keeps the first pixel opaque, 0 makes the second transparent.
  // Both masks are added before the table because its rows refer to them by number.
  const int soft_mask = builder.add_raw_image(2, 1, "/DeviceGray", bytes({255, 0}));
  const int half_mask = builder.add_raw_image(1, 1, "/DeviceGray", bytes({128}));
  // CMYK 255, 0, 0, 0 is full cyan, hence 0, 255, 255 in RGB. The colour key gives a low and high
  // bound per component: 0, 0, 255 lies within 0-0, 0-0 and 250-255 and vanishes, while 255, 0, 0
  // fails on red and stays.
  const std::vector<Case> cases = {
      {"RGB", "/DeviceRGB", bytes({255, 0, 0, 0, 0, 255}), "", 3, {255, 0, 0}, {0, 0, 255}},
      {"gray", "/DeviceGray", bytes({0, 200}), "", 1, {0}, {200}},
      {"CMYK", "/DeviceCMYK", bytes({0, 0, 0, 0, 255, 0, 0, 0}), "", 3, {255, 255, 255}, {0, 255, 255}},
      {"indexed", "[/Indexed /DeviceRGB 1 <FF000000FF00>]", bytes({0, 1}), "", 3, {255, 0, 0}, {0, 255, 0}},
      {"soft mask", "/DeviceRGB", bytes({255, 0, 0, 0, 255, 0}), "/SMask " + reference(soft_mask), 4,
       {255, 0, 0, 255}, {0, 0, 0, 0}},
      // A mask of another size is stretched over the image; half coverage keeps the colour.
      {"smaller soft mask", "/DeviceRGB", bytes({0, 0, 255, 0, 0, 255}), "/SMask " + reference(half_mask), 4,
       {0, 0, 255, 128}, {0, 0, 255, 128}},
      {"colour key", "/DeviceRGB", bytes({255, 0, 0, 0, 0, 255}), "/Mask [0 0 0 0 250 255]", 4, {255, 0, 0, 255},
       {0, 0, 0, 0}},
  };
  std::vector<int> xrefs;
  for (const auto& test_case : cases) {
    // Images are added in table order, so xrefs[i] belongs to cases[i] in the checking loop.
    xrefs.push_back(builder.add_raw_image(2, 1, test_case.colorspace, test_case.samples, test_case.extra));
  }
  TempDir dir;
  const auto file = builder.write(dir / "colours.pdf");
  const MuPdfContext context;
  const PdfDocument document(context, file);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& test_case = cases[i];
    SCOPED_TRACE(test_case.name);
    const auto image = extract_image(document, xrefs[i]);
    EXPECT_EQ(image.extension, "png");
    const auto png = testing::decode_png(image.bytes);
    ASSERT_EQ(png.width, 2);
    ASSERT_EQ(png.height, 1);
    // Fatal on a mismatch, because the alpha lookup at second[3] below relies on the fourth
    // channel being there.
    ASSERT_EQ(png.channels, test_case.channels);
    EXPECT_TRUE(close_to(png.pixel(0, 0), test_case.first)) << text_of(png.pixel(0, 0));
    // A fully transparent pixel has no colour to compare.
    auto second = png.pixel(1, 0);
    if (test_case.channels == 4 && second[3] == 0) second = {0, 0, 0, 0};
    EXPECT_TRUE(close_to(second, test_case.second)) << text_of(png.pixel(1, 0));
  }
}

TEST(MuPdfImages, StencilMasksBecomeBlackInkOnWhite) {
  PdfBuilder builder;
  // Bits 0 then 1: with the default decoding 0 paints.
  const int stencil = builder.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true /BitsPerComponent 1", bytes({0x40}));
  const auto png = testing::decode_png(extract_from(builder, stencil).bytes);
  // One channel means no alpha: the unpainted pixel must come out as white, not as transparent.
  // 0x40 is 0100 0000, and its top two bits are the two pixels.
  ASSERT_EQ(png.channels, 1);
  EXPECT_EQ(png.pixel(0, 0), std::vector<int>{0});
  EXPECT_EQ(png.pixel(1, 0), std::vector<int>{255});
}

TEST(MuPdfImages, JpegStreamsKeepTheirBytes) {
  PdfBuilder builder;
  const int jpeg = builder.add_stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
      testing::tiny_jpeg());
  const auto image = extract_from(builder, jpeg);
  EXPECT_EQ(image.extension, "jpeg");
  // Exact equality rules out decoding and encoding again, which would change the bytes even where
  // the picture looked alike.
  EXPECT_EQ(image.bytes, testing::tiny_jpeg());
}

TEST(MuPdfImages, ObjectsThatAreNoImagesAreRefused) {
  PdfBuilder builder;
  const int dictionary = builder.add_object("<< /Subtype /Form >>");
  // The first number names an existing object of the wrong subtype, the second an object that was
  // not added; both must end in the same exception type.
  EXPECT_THROW(extract_from(builder, dictionary), MuPdfError);
  EXPECT_THROW(extract_from(builder, 999), MuPdfError);
}

TEST(MuPdfImages, PageImageListWalksFormsOnceAndSkipsInlineObjects) {
  PdfBuilder builder;
  const int pixel = builder.add_raw_image(1, 1, "/DeviceGray", bytes({0}));
  const int other = builder.add_raw_image(1, 1, "/DeviceGray", bytes({9}));
  const int third = builder.add_raw_image(1, 1, "/DeviceGray", bytes({99}));
  // Two forms that draw each other: the walk must end.
  const int form_a = builder.reserve_object();
  // Both numbers are reserved before either body is set, since each form's resources must name the
  // other.
  const int form_b = builder.reserve_object();
  builder.set_object(form_a, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Other " +
                                 reference(other) + " /Back " + reference(form_b) + " >> >> /Length 0 >>\nstream\n\nendstream");
  builder.set_object(form_b, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Again " +
                                 reference(pixel) + " /Third " + reference(third) + " /Forth " + reference(form_a) +
                                 " >> >> /Length 0 >>\nstream\n\nendstream");
  // The inline entry is a dictionary written directly into the resources, so it has no object
  // number that could be listed.
  builder.add_page("", "/XObject << /Pixel " + reference(pixel) + " /Form " + reference(form_a) +
                           " /Inline << /Subtype /Image /Width 1 /Height 1 >> >>");
  TempDir dir;
  const MuPdfContext context;
  const PdfDocument document(context, builder.write(dir / "forms.pdf"));
  // The page gives pixel, form_a adds other and leads to form_b, which names pixel again, adds
  // third and points back to form_a. The repeated pixel must not be listed twice, and numbers
  // stand in the order they are first met.
  EXPECT_EQ(page_image_xrefs(document.load_page(0)), (std::vector<int>{pixel, other, third}));
}

}  // namespace
}  // namespace vellumor::formats
