// How well scanned pages read: pages of the shared corpus drawn into PDFs that hold nothing but
// their pictures, read back by OCR through the PDF extractor, and their words counted against the
// words of the text the pages had.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extractors/pdf.h"
#include "formats/mupdf_context.h"
#include "formats/mupdf_document.h"
#include "formats/ocr_engine.h"
#include "support/corpus_files.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using formats::guarded;
using testing::TempDir;
using Words = std::map<std::string, int>;

// Words as a reader compares them: ligatures and letter case folded (NFKC casefold), split at
// white space, everything but letters and digits dropped from each.
Words words_of(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  const icu::UnicodeString folded =
      U_SUCCESS(status) ? fold->normalize(icu::UnicodeString::fromUTF8(text), status) : icu::UnicodeString();
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  Words words;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) ++words[word];
    word.clear();
  };
  for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
    const UChar32 c = folded.char32At(i);
    if (u_isUWhiteSpace(c)) {
      end_word();
    } else if (u_isalnum(c)) {
      icu::UnicodeString(c).toUTF8String(word);
    }
  }
  end_word();
  return words;
}

// The share of the original's words, each counted as often as it occurs, that the reading holds.
struct Recall {
  int found = 0;
  int total = 0;
  double value() const { return total == 0 ? 1.0 : static_cast<double>(found) / total; }
  Recall& operator+=(const Recall& other) {
    found += other.found;
    total += other.total;
    return *this;
  }
};

Recall recall(std::string_view original, std::string_view reading) {
  const Words wanted = words_of(original);
  const Words read = words_of(reading);
  Recall counted;
  for (const auto& [word, count] : wanted) {
    counted.total += count;
    if (const auto found = read.find(word); found != read.end()) counted.found += std::min(count, found->second);
  }
  return counted;
}

// A PDF made page by page from pictures of other pages, each picture filling a page of the
// original's size, as a scanner that wraps its images in a PDF makes them.
class ImageOnlyPdf {
 public:
  explicit ImageOnlyPdf(const formats::MuPdfContext& context)
      : ctx_(context.get()), document_(ctx_, guarded(ctx_, [&] { return pdf_create_document(ctx_); })) {}

  // The page drawn in grey at dpi.
  void add_picture_of(const formats::PdfPage& page, int dpi) {
    fz_context* ctx = ctx_;
    fz_page* source = &page.get()->super;
    const float scale = static_cast<float>(dpi) / 72.0f;
    const fz_rect bounds = guarded(ctx, [&] { return fz_bound_page(ctx, source); });
    const formats::PixmapHandle pixmap(ctx, guarded(ctx, [&] {
      return fz_new_pixmap_from_page(ctx, source, fz_scale(scale, scale), fz_device_gray(ctx), 0);
    }));
    const formats::ImageHandle image(ctx, guarded(ctx, [&] { return fz_new_image_from_pixmap(ctx, pixmap.get(), nullptr); }));
    pdf_document* document = document_.get();
    const formats::ObjectHandle image_object(ctx, guarded(ctx, [&] { return pdf_add_image(ctx, document, image.get()); }));
    const formats::ObjectHandle resources(ctx, guarded(ctx, [&] { return pdf_new_dict(ctx, document, 1); }));
    guarded(ctx, [&] {
      pdf_obj* pictures = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(XObject), 1);
      pdf_dict_puts(ctx, pictures, "Scan", image_object.get());
    });
    const float width = bounds.x1 - bounds.x0;
    const float height = bounds.y1 - bounds.y0;
    const formats::BufferHandle contents(ctx, guarded(ctx, [&] { return fz_new_buffer(ctx, 64); }));
    guarded(ctx, [&] { fz_append_printf(ctx, contents.get(), "q %g 0 0 %g 0 0 cm /Scan Do Q", width, height); });
    const fz_rect media_box{0, 0, width, height};
    const formats::ObjectHandle new_page(
        ctx, guarded(ctx, [&] { return pdf_add_page(ctx, document, media_box, 0, resources.get(), contents.get()); }));
    guarded(ctx, [&] { pdf_insert_page(ctx, document, -1, new_page.get()); });
  }

  void save(const std::filesystem::path& file) const {
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    options.do_compress_images = 1;
    const std::string name = file.string();
    guarded(ctx_, [&] { pdf_save_document(ctx_, document_.get(), name.c_str(), &options); });
  }

 private:
  fz_context* ctx_;
  formats::DocumentHandle document_;
};

// Pages of one corpus PDF, counted from 1.
struct Sample {
  std::string file;
  std::vector<int> pages;
  std::string kind;
};

// What the extractor wrote for each page, without the page headings.
std::vector<std::string> page_texts(const std::string& text_file) {
  const std::string rule(80, '=');
  const std::string heading = "\n" + rule + "\nPage ";
  std::vector<std::string> pages;
  for (std::size_t at = text_file.find(heading); at != std::string::npos;) {
    const std::size_t body = text_file.find(rule + "\n\n", at + heading.size());
    if (body == std::string::npos) break;
    const std::size_t start = body + rule.size() + 2;
    const std::size_t next = text_file.find(heading, start);
    pages.push_back(text_file.substr(start, next == std::string::npos ? std::string::npos : next - start));
    at = next;
  }
  return pages;
}

struct Reading {
  std::vector<std::string> pages;
  std::int64_t ocr_pages = 0;
  std::vector<std::string> warnings;
  double seconds = 0;
};

// The PDF read by the extractor with OCR in English, its pages on every core.
Reading read_with_ocr(const std::filesystem::path& pdf, const std::filesystem::path& out) {
  PDFExtractor extractor;
  extractor.read_scanned_pages("eng");
  const auto started = std::chrono::steady_clock::now();
  const auto result = extractor.extract(pdf, out);
  Reading reading;
  reading.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(result.success) << pdf;
  EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors.front());
  reading.warnings = result.warnings;
  if (const auto* pages = result.metadata.find("ocr_pages")) reading.ocr_pages = std::get<std::int64_t>(*pages);
  const auto text_file = out / (pdf.stem().string() + ".txt");
  if (std::filesystem::exists(text_file)) reading.pages = page_texts(testing::read_file(text_file));
  return reading;
}

// Why these tests cannot run here, or nothing.
//
// Worker processes read with OpenMP held to one thread (the run sets OMP_THREAD_LIMIT for them):
// each page worker is a thread already, and on a busy machine Tesseract's own threads spin waiting
// for each other (a page took four times as long). These tests read in this process, so they ask
// for the same; OpenMP reads the variable when Tesseract is loaded, which the check below does
// unless an earlier test of this process did.
std::optional<std::string> missing_prerequisite() {
  setenv("OMP_THREAD_LIMIT", "1", 0);
  if (!std::filesystem::is_directory(testing::corpus_dir() / "pdf")) {
    return "no corpus PDFs in " + testing::corpus_dir().string();
  }
  if (const auto problem = formats::ocr_language_problem("eng"); !problem.empty()) return problem;
  return std::nullopt;
}

// Pages of text of the common kinds, drawn at 200 dpi (an office scanner's usual setting) and
// gathered into one scanned bundle, so that its pages are read on every core as a long scan's
// would be. Small type is included (a paper's 9 pt columns, a table's 7 pt cells): that is where a
// scan loses words first.
TEST(PdfOcrQuality, CorpusPagesDrawnIntoAScanReadBackWithTheirWords) {
  if (const auto reason = missing_prerequisite()) GTEST_SKIP() << *reason;
  const std::vector<Sample> samples = {
      {"markitdown-test.pdf", {1}, "prose"},
      {"pdfjs-TAMReview.pdf", {1}, "prose, title page"},
      {"pdfjs-tracemonkey.pdf", {1}, "two columns"},
      {"pdfplumber-ca-warn-report.pdf", {1}, "ruled table, landscape"},
      {"markitdown-SPARSE-2024-INV-1234_borderless_table.pdf", {1}, "borderless table and chart"},
  };
  TempDir dir;
  const formats::MuPdfContext context;
  ImageOnlyPdf scan(context);
  std::vector<std::string> originals;
  for (const auto& sample : samples) {
    const formats::PdfDocument document(context, testing::corpus_dir() / "pdf" / sample.file);
    for (const int number : sample.pages) {
      const auto page = document.load_page(number - 1);
      originals.push_back(page.text());
      scan.add_picture_of(page, 200);
    }
  }
  scan.save(dir / "scan.pdf");

  const Reading reading = read_with_ocr(dir / "scan.pdf", dir / "out");
  ASSERT_EQ(reading.pages.size(), originals.size());
  EXPECT_EQ(reading.ocr_pages, static_cast<std::int64_t>(originals.size()));
  EXPECT_EQ(reading.warnings, std::vector<std::string>{"Text of " + std::to_string(originals.size()) +
                                                       " pages was read by OCR"});

  Recall overall;
  std::size_t page = 0;
  std::printf("  OCR word recall against the original text, %zu pages read in %.1f s:\n", originals.size(),
              reading.seconds);
  for (const auto& sample : samples) {
    Recall counted;
    for (std::size_t i = 0; i < sample.pages.size(); ++i, ++page) counted += recall(originals[page], reading.pages[page]);
    overall += counted;
    std::printf("    %-55.55s %-28s %5d / %5d = %.4f\n", sample.file.c_str(), sample.kind.c_str(), counted.found,
                counted.total, counted.value());
    // One kind of page read badly would hide behind the others in the overall figure. Each of
    // these reads at 0.97 or better; a table read as one block of text kept 0.17 of its words.
    EXPECT_GE(counted.value(), 0.95) << sample.file << " (" << sample.kind << ")";
  }
  std::printf("    all pages: %d / %d = %.4f\n", overall.found, overall.total, overall.value());
  EXPECT_GE(overall.value(), 0.97);
}

// A real scan: a book's pages scanned at 300 dpi, with an invisible text layer that someone else's
// OCR made. The pages drawn again at their own resolution carry the scan without that layer.
TEST(PdfOcrQuality, RealScanReadsCloseToTheTextLayerItCameWith) {
  if (const auto reason = missing_prerequisite()) GTEST_SKIP() << *reason;
  const auto file = testing::corpus_dir() / "pdf" / "pypdf-Seige_of_Vicksburg_Sample_OCR.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "the corpus scan is missing: " << file;
  TempDir dir;
  const formats::MuPdfContext context;
  const formats::PdfDocument document(context, file);
  ImageOnlyPdf scan(context);
  std::vector<std::string> layers;
  for (const int number : {1, 2}) {
    const auto page = document.load_page(number - 1);
    layers.push_back(page.text());
    scan.add_picture_of(page, 300);
  }
  scan.save(dir / "scan.pdf");
  {
    // The layer is gone: the bundle has no text of its own.
    const formats::PdfDocument bundle(context, dir / "scan.pdf");
    for (int i = 0; i < bundle.page_count(); ++i) EXPECT_EQ(words_of(bundle.load_page(i).text()), Words{});
  }

  const Reading reading = read_with_ocr(dir / "scan.pdf", dir / "out");
  ASSERT_EQ(reading.pages.size(), layers.size());
  EXPECT_EQ(reading.ocr_pages, 2);
  Recall counted;
  for (std::size_t i = 0; i < layers.size(); ++i) counted += recall(layers[i], reading.pages[i]);
  std::printf("  OCR word recall against the scan's own text layer, 2 pages read in %.1f s: %d / %d = %.4f\n",
              reading.seconds, counted.found, counted.total, counted.value());
  // The layer is itself OCR, and about one word in forty of it cannot be matched by a right
  // reading: its own misreadings ("Eichmond", "Vicksbueg"), the small capitals of a date heading
  // run into the next word, words set so tightly that one reading joins them. Tesseract's readings
  // of these pages keep 0.970 to 0.976 of the layer's words (0.974 over all six pages); losing the
  // paragraph beside the picture on the first page alone (61 of 763 words) would take that under
  // 0.90.
  EXPECT_GE(counted.value(), 0.95);
}

}  // namespace
}  // namespace vellumor
