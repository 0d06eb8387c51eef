/*
 * Checks what reading a PDF leaves behind: the text file, the images folder, the result with its
 * metadata, errors and warnings, and the log lines. Most tests build a small PDF in a temporary
 * folder, set the extractor's options, call extract and compare the files on disk with the result;
 * others run over a corpus and are skipped when it is absent. To compare reads with different
 * numbers of page workers, a whole read is flattened into one string. The tests of interruption
 * stop a read from its own progress callback or from a second thread, and rely on the exact
 * wording of the progress messages.
 */
#include "extractors/pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/eventually.h"
#include "support/corpus_files.h"
#include "support/log_capture.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::PdfBuilder;
using testing::read_file;
using testing::reference;
using testing::TempDir;

// The line of 80 equals signs that stands above and below each page heading in the text file.
const std::string kRule(80, '=');

// Lists the names in a folder, sorted because directory iteration has no fixed order. It throws
// when the folder does not exist, so an expectation that the list is empty also proves that the
// folder was created.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives nullopt for a missing key, so comparing with a number fails the expectation instead of
// following a null pointer. A value of another type than int64 makes std::get throw.
std::optional<std::int64_t> metadata_number(const ExtractionResult& result, const std::string& key) {
  const auto* value = result.metadata.find(key);
  if (!value) return std::nullopt;
  return std::get<std::int64_t>(*value);
}

// One gray pixel at 8 bits takes exactly one byte of data, which is why callers pass a stream of a
// single character.
std::string gray_pixel_image_entries() {
  return "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
}

// A page whose content draws a form that draws a form ... 100 times at each of five levels:
// ten billion operations that MuPDF would otherwise interpret for hours.
int add_endless_page(PdfBuilder& builder) {
  std::string draw_hundred;
  for (int i = 0; i < 100; ++i) draw_hundred += "/X Do ";
  int inner = builder.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                 "BT /F1 1 Tf 0 0 Td (x) Tj ET 0 0 m 1 1 l S");
  // Each pass wraps the previous form in a new one whose own resources bind /X to it, so the same
  // draw_hundred content serves at each level. After one pass the innermost form is drawn 100
  // times, after two 10,000, after five 100^5. The file itself grows by just one short stream per
  // level.
  for (int level = 0; level < 5; ++level) {
    inner = builder.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X " +
                                   reference(inner) + " >> >>",
                               draw_hundred);
  }
  return builder.add_page("/X Do", "/XObject << /X " + reference(inner) + " >>");
}

// What a read leaves behind, with the output folder taken out of every path: the result and the
// bytes of every file under the output folder.
std::string read_outcome(const ExtractionResult& result, const std::filesystem::path& out) {
  // Taking the output folder out of the path lets a read into out1 compare equal to one into out3.
  auto relative = [&](const std::filesystem::path& path) { return path.lexically_relative(out).string(); };
  std::string outcome = result.success ? "success\n" : "failure\n";
  for (const auto& file : result.extracted_files) outcome += "file " + relative(file) + "\n";
  for (const auto& error : result.errors) outcome += "error " + error + "\n";
  for (const auto& warning : result.warnings) outcome += "warning " + warning + "\n";
  for (const auto& [key, value] : result.metadata) {
    // Expects whole numbers in the metadata; an entry of another type would make std::get throw
    // and fail the test.
    outcome += "metadata " + key + " " + std::to_string(std::get<std::int64_t>(value)) + "\n";
  }
  // The result's lists above keep their order, since that order is part of what must match. The
  // files on disk are sorted, because the directory walk may return them in any order.
  std::vector<std::filesystem::path> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) written.push_back(entry.path());
  std::sort(written.begin(), written.end());
  for (const auto& path : written) {
    outcome += "on disk " + relative(path) + "\n";
    // Contents are compared as well as names, so a picture saved under the right name with another
    // page's bytes would show up. Folders add just their name, which still reveals an images
    // folder that one read made and the other did not.
    if (std::filesystem::is_regular_file(path)) outcome += read_file(path) + "\n";
  }
  return outcome;
}

// The document read page by page, and again with its pages spread over several workers.
std::pair<std::string, std::string> serial_and_parallel(const std::filesystem::path& file, const TempDir& dir) {
  std::pair<std::string, std::string> outcomes;
  // One worker gives the reference read, three the spread one. Each has its own output folder, and
  // outcomes.first belongs to the single worker.
  for (int workers : {1, 3}) {
    const auto out = dir / ("out" + std::to_string(workers));
    // Files left from an earlier read in the same TempDir would otherwise be counted in this
    // outcome.
    std::filesystem::remove_all(out);
    PDFExtractor extractor;
    extractor.page_workers = workers;
    const auto outcome = read_outcome(extractor.extract(file, out), out);
    (workers == 1 ? outcomes.first : outcomes.second) = outcome;
  }
  return outcomes;
}

// The block adds one newline after the page's text, so "Hello\n" ends in two. The bytes \xc2\xa0
// are the UTF-8 form of the no-break space; a page with nothing else must still get the marker.
TEST(PdfPageBlock, TwoPageLayoutByteForByte) {
  // Page 1 holds the line Hello, page 2 nothing but white space (no-break space included).
  const std::string text = pdf_page_block(1, "Hello\n") + pdf_page_block(2, " \n\t\xc2\xa0\n");
  const std::string expected = "\n" + kRule + "\nPage 1\n" + kRule + "\n\nHello\n\n" +  //
                               "\n" + kRule + "\nPage 2\n" + kRule + "\n\n[No text on this page]\n\n";
  EXPECT_EQ(text, expected);
}

TEST(PDFExtractor, AcceptsPdfByExtensionOnly) {
  PDFExtractor extractor;
  EXPECT_TRUE(extractor.pdf_library_available);
  EXPECT_TRUE(extractor.can_extract("a/Report.PDF"));
  EXPECT_TRUE(extractor.can_extract("x.pdf"));
  EXPECT_FALSE(extractor.can_extract("x.pdf.txt"));
  EXPECT_FALSE(extractor.can_extract("x.docx"));
  // With the library marked as unavailable even a .pdf name is turned down, and extract reports
  // just that, though x.pdf does not exist either.
  extractor.pdf_library_available = false;
  EXPECT_FALSE(extractor.can_extract("x.pdf"));
  const auto result = extractor.extract("x.pdf", "out");
  EXPECT_EQ(result.errors, std::vector<std::string>{"MuPDF not installed - cannot process PDF files"});
}

TEST(PDFExtractor, WritesTheTextOfEveryPageUnderItsHeading) {
  TempDir dir;
  PdfBuilder builder;
  builder.add_text_page({"Hello"});
  builder.add_page("");
  // The capitals matter: the output is named report.txt and report_images, while the log lines
  // keep the name Report.PDF.
  builder.write(dir / "in/Report.PDF");
  PDFExtractor extractor;
  std::vector<std::string> substeps;
  extractor.set_substep_callback([&](const std::string& message) { substeps.push_back(message); });
  LogCapture log;

  const auto result = extractor.extract(dir / "in/Report.PDF", dir / "out/in");

  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_TRUE(result.warnings.empty());
  const auto text_file = dir / "out/in/report.txt";
  EXPECT_EQ(testing::as_paths(result.extracted_files), std::vector<std::filesystem::path>{text_file});
  // MuPDF ends each line with a newline and each block with one more.
  EXPECT_EQ(read_file(text_file), "\n" + kRule + "\nPage 1\n" + kRule + "\n\nHello\n\n\n" +  //
                                      "\n" + kRule + "\nPage 2\n" + kRule + "\n\n[No text on this page]\n\n");
  // The images folder is made even when there is nothing to put in it; names_in would throw if it
  // were missing.
  EXPECT_TRUE(names_in(dir / "out/in/report_images").empty());
  EXPECT_EQ(metadata_number(result, "page_count"), 2);
  // Without images the key is left out rather than set to 0, unlike page_count, which is 0 for a
  // document without pages.
  EXPECT_EQ(result.metadata.find("images_extracted"), nullptr);
  EXPECT_EQ(substeps, (std::vector<std::string>{"Extracting page 1 of 2", "Extracting page 2 of 2"}));
  for (const char* line : {"Extracting PDF file: Report.PDF", "PDF has 2 pages", "Extracted text to report.txt",
                           "No images found in PDF", "Successfully extracted data from Report.PDF"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
}

TEST(PDFExtractor, ScannedPagesGiveMarkersAndTheirImages) {
  TempDir dir;
  PdfBuilder builder;
  for (int page = 0; page < 3; ++page) {
    // The single byte is 0, 40 or 80 depending on the page, so the three scans are different
    // pictures and not one shared by the pages.
    const int scan = builder.add_stream(gray_pixel_image_entries(), std::string(1, static_cast<char>(40 * page)));
    // An image is drawn into a unit square, and this matrix stretches it to 612 by 792 points, so
    // that it covers a whole letter-size page like a real scan.
    builder.add_page("q 612 0 0 792 0 0 cm /Scan Do Q", "/XObject << /Scan " + reference(scan) + " >>");
  }
  builder.write(dir / "scan.pdf");
  PDFExtractor extractor;
  LogCapture log;

  const auto result = extractor.extract(dir / "scan.pdf", dir / "out");

  EXPECT_TRUE(result.success);
  const auto text = read_file(dir / "out/scan.txt");
  std::size_t markers = 0;
  for (auto at = text.find("[No text on this page]"); at != std::string::npos; at = text.find("[No text on this page]", at + 1)) {
    ++markers;
  }
  EXPECT_EQ(markers, 3u);
  EXPECT_EQ(names_in(dir / "out/scan_images"),
            (std::vector<std::string>{"page1_img1.png", "page2_img1.png", "page3_img1.png"}));
  EXPECT_EQ(metadata_number(result, "images_extracted"), 3);
  // The text file leads the list and the images follow, the last page's at the end.
  EXPECT_EQ(result.extracted_files.front(), dir / "out/scan.txt");
  EXPECT_EQ(result.extracted_files.back(), dir / "out/scan_images/page3_img1.png");
  EXPECT_TRUE(log.contains("Extracted 3 images"));
}

// Page 1 lists the photo, the broken image and a form holding the logo, which gives img1, nothing
// and img3. The photo is shown again on page 2 and is saved again there, so images_extracted is 3
// for two distinct pictures.
TEST(PDFExtractor, ImagesFromPagesAndFormsAndSharedBetweenPages) {
  TempDir dir;
  PdfBuilder builder;
  const int photo = builder.add_stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
      testing::tiny_jpeg());
  const int logo = builder.add_stream(gray_pixel_image_entries(), "x");
  const int form = builder.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Logo " +
                                          reference(logo) + " >> >>",
                                      "/Logo Do");
  // A broken entry in the middle: its position is not reused by the next image.
  const int broken = builder.add_stream("/Type /XObject /Subtype /Image /Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
  builder.add_page("/Photo Do /Form Do", "/XObject << /Photo " + reference(photo) + " /Broken " + reference(broken) +
                                             " /Form " + reference(form) + " >>");
  builder.add_page("/Photo Do", "/XObject << /Photo " + reference(photo) + " >>");
  builder.write(dir / "photos.pdf");
  PDFExtractor extractor;

  const auto result = extractor.extract(dir / "photos.pdf", dir / "out");

  EXPECT_EQ(names_in(dir / "out/photos_images"),
            (std::vector<std::string>{"page1_img1.jpeg", "page1_img3.png", "page2_img1.jpeg"}));
  // A JPEG is saved with the bytes it has in the PDF, not decoded and encoded anew. The
  // single-pixel images, which are raw samples, come out as PNG.
  EXPECT_EQ(read_file(dir / "out/photos_images/page2_img1.jpeg"), testing::tiny_jpeg());
  EXPECT_EQ(metadata_number(result, "images_extracted"), 3);
  EXPECT_TRUE(result.success);
}

TEST(PDFExtractor, PagesSpreadOverWorkersGiveWhatAPageByPageReadGives) {
  TempDir dir;
  PdfBuilder builder;
  const int logo = builder.add_raw_image(2, 1, "/DeviceRGB", "\xff\x00\x00\x00\x00\xff");
  const int photo = builder.add_stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
      testing::tiny_jpeg());
  const int broken = builder.add_stream("/Type /XObject /Subtype /Image /Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
  // Seventeen pages of uneven content, with blank pages, shared images and a broken one, give
  // three workers different loads, so pages may finish out of order and still have to be put
  // together in order.
  for (int page = 1; page <= 17; ++page) {
    if (page % 5 == 0) {
      builder.add_page("");  // blank: the marker
      continue;
    }
    std::string content = "BT /F1 12 Tf 14 TL 72 720 Td\n";
    // A page has page % 4 + 1 lines: page 16 has one, page 17 has two, numbered 0 and 1.
    for (int line = 0; line <= page % 4; ++line) content += "(page " + std::to_string(page) + " line " + std::to_string(line) + ") Tj T*\n";
    content += "ET";
    // Every page shows the logo; some a photo of their own or the shared one, one a broken image.
    std::string images = "/Logo " + reference(logo);
    if (page % 3 == 0) images += " /Own " + reference(builder.add_raw_image(1, 1, "/DeviceGray", std::string(1, static_cast<char>(page))));
    if (page % 4 == 0) images += " /Photo " + reference(photo);
    if (page == 7) images += " /Broken " + reference(broken);
    builder.add_page(content, "/XObject << " + images + " >>");
  }
  const auto file = builder.write(dir / "mixed.pdf");

  const auto [serial, parallel] = serial_and_parallel(file, dir);
  EXPECT_EQ(parallel, serial);
  // Equality alone would also hold for two empty reads, so the expected total is pinned. Pages 5,
  // 10 and 15 are blank, which leaves 14 logos; pages 3, 6, 9 and 12 add an image of their own and
  // pages 4, 8, 12 and 16 the photo: 14 + 4 + 4 = 22. The broken image on page 7 adds none.
  EXPECT_NE(serial.find("metadata images_extracted 22\n"), std::string::npos) << serial;
  EXPECT_NE(serial.find("page 17 line 1"), std::string::npos);
}

TEST(PDFExtractor, EveryCorpusPdfGivesTheSameOutputsWhenItsPagesAreSpreadOverWorkers) {
  auto files = testing::corpus_files("pdf", ".pdf");
  // Damaged files belong here too: their errors and whatever they leave on disk must not depend on
  // the number of workers.
  const auto bad = testing::corpus_files("bad", ".pdf");
  files.insert(files.end(), bad.begin(), bad.end());
  if (files.empty()) GTEST_SKIP() << "no corpus PDFs in " << testing::corpus_dir();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    TempDir dir;
    const auto [serial, parallel] = serial_and_parallel(file, dir);
    EXPECT_EQ(parallel, serial);
  }
}

// A document without pages is a success with two warnings. No text file is written, but the images
// folder is there.
TEST(PDFExtractor, ZeroPagesGiveWarningsAndAnEmptyImagesFolder) {
  TempDir dir;
  PdfBuilder().write(dir / "empty.pdf");
  PDFExtractor extractor;
  const auto result = extractor.extract(dir / "empty.pdf", dir / "out");
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.extracted_files.empty());
  EXPECT_EQ(result.warnings, (std::vector<std::string>{"No text content found in PDF", "No data extracted from PDF"}));
  EXPECT_EQ(metadata_number(result, "page_count"), 0);
  EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"empty_images"});
  EXPECT_TRUE(names_in(dir / "out/empty_images").empty());
}

TEST(PDFExtractor, UnreadableDocumentsFailWithTheirNameAndLeaveNoImagesFolder) {
  TempDir dir;
  PdfBuilder builder;
  builder.add_text_page({"Hello"});
  const auto whole = builder.build();
  struct Case {
    const char* file;
    std::string content;
    const char* reason;
  } cases[] = {
      {"zero.pdf", "", "the file is empty"},
      {"x.pdf", "just some text, no PDF at all\n", "not a PDF file"},
      {"cut.pdf", whole.substr(0, 20), "damaged beyond repair"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.file);
    const auto file = dir.write(std::string("in/") + test_case.file, test_case.content);
    PDFExtractor extractor;
    LogCapture log;
    const auto result = extractor.extract(file, dir / "out");
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.errors.size(), 1u);
    // Only the start of the message is fixed, so that further detail may follow the reason.
    EXPECT_TRUE(result.errors[0].starts_with(std::string("Failed to extract ") + test_case.file + ": " + test_case.reason))
        << result.errors[0];
    EXPECT_TRUE(log.contains(result.errors[0]));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / (std::filesystem::path(test_case.file).stem().string() + "_images")));
  }
}

TEST(PDFExtractor, EncryptedDocuments) {
  const auto corpus = testing::corpus_dir();
  if (!std::filesystem::is_directory(corpus / "pdf")) GTEST_SKIP() << "no corpus PDFs in " << corpus;
  TempDir dir;
  // One extractor reads all three documents in turn, so the failure at the end also comes from an
  // instance that has already succeeded twice.
  PDFExtractor extractor;
  for (const char* opens : {"pdf/pdfjs-empty_protected.pdf", "pdf/pypdf-r6-empty-password.pdf"}) {
    const auto result = extractor.extract(corpus / opens, dir / "out");
    EXPECT_TRUE(result.success) << opens;
    EXPECT_TRUE(result.errors.empty()) << opens;
  }
  const auto locked = extractor.extract(corpus / "bad/pdfplumber-password-example.pdf", dir / "out");
  EXPECT_EQ(locked.errors, std::vector<std::string>{"Failed to extract pdfplumber-password-example.pdf: the document "
                                                    "is encrypted and needs a password"});
}

TEST(PDFExtractor, FoldersThatCannotBeCreated) {
  TempDir dir;
  PdfBuilder builder;
  builder.add_text_page({"Hello"});
  const auto file = builder.write(dir / "doc.pdf");
  PDFExtractor extractor;
  LogCapture log;

  // The output folder's place is taken by a file.
  const auto blocked = dir.write("blocked", "file");
  auto result = extractor.extract(file, blocked / "sub");
  // The result names just the folder; the log line has the same path followed by a colon and the
  // system's reason, which is not pinned because it differs between platforms.
  EXPECT_EQ(result.errors, std::vector<std::string>{"Failed to create output directory: " + (blocked / "sub").string()});
  EXPECT_TRUE(log.contains("Failed to create output directory " + (blocked / "sub").string() + ": "));

  // The images folder's place is taken: the text is still written.
  dir.write("out/doc_images", "file");
  result = extractor.extract(file, dir / "out");
  // Losing the images folder costs a warning and the images, not the document: the text file is
  // still written and the read counts as a success.
  EXPECT_TRUE(result.success);
  EXPECT_EQ(testing::as_paths(result.extracted_files), std::vector<std::filesystem::path>{dir / "out/doc.txt"});
  EXPECT_EQ(result.warnings, std::vector<std::string>{"Failed to create images directory: " + (dir / "out/doc_images").string()});
}

TEST(PDFExtractor, InterruptionBetweenPagesLeavesOnlyTheOutputFolder) {
  TempDir dir;
  PdfBuilder builder;
  for (const char* line : {"one", "two", "three"}) builder.add_text_page({line});
  builder.write(dir / "three.pdf");
  PDFExtractor extractor;
  // The callback runs during extract, so the interruption arrives at a known point, after page 1
  // has been read. The message must match the extractor's wording exactly, or the read would run
  // to its end and nothing would be thrown.
  extractor.set_substep_callback([&](const std::string& message) {
    if (message == "Extracting page 2 of 3") extractor.interrupt();
  });
  EXPECT_THROW(extractor.extract(dir / "three.pdf", dir / "out"), ExtractionInterrupted);
  // The output folder exists but holds neither a text file with page 1 nor an images folder.
  EXPECT_TRUE(names_in(dir / "out").empty());
}

TEST(PDFExtractor, AnEndlessPageIsStoppedByTheSkipOrByItsTimeBudget) {
  TempDir dir;
  PdfBuilder builder;
  builder.add_text_page({"fine"});
  add_endless_page(builder);
  builder.write(dir / "endless.pdf");

  {
    PDFExtractor extractor;
    // 200 ms is the 0.2 seconds quoted in the warnings. A page over its budget ends the text pass
    // with a warning, whereas an interruption in the block below ends the read with an exception.
    extractor.page_time_budget = 200ms;
    LogCapture log;
    const auto result = extractor.extract(dir / "endless.pdf", dir / "out");
    // The failed pass drops the text of every page.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Text extraction error: page 2 took longer than 0.2 seconds",
                                        "No text content found in PDF", "No data extracted from PDF"}));
    EXPECT_TRUE(log.contains("Error extracting text: page 2 took longer than 0.2 seconds"));
  }
  {
    PDFExtractor extractor;
    // Atomic because the callback sets it during extract while the skipper thread polls it.
    std::atomic<bool> started{false};
    extractor.set_substep_callback([&](const std::string& message) {
      if (message == "Extracting page 2 of 2") started = true;
    });
    std::thread skipper([&] {
      while (!started) std::this_thread::sleep_for(1ms);
      // The message is sent as page 2 begins; the pause lets the interpreter get deep into the
      // nested forms, so the interruption has to stop a page in progress and not one about to
      // start.
      std::this_thread::sleep_for(100ms);
      extractor.interrupt();
    });
    EXPECT_THROW(extractor.extract(dir / "endless.pdf", dir / "out"), ExtractionInterrupted);
    // EXPECT_THROW records a failure and carries on, so this join is reached either way;
    // destroying a thread that is still joinable would end the program.
    skipper.join();
  }
}

TEST(PDFExtractor, ASkipStopsEveryPageWorker) {
  TempDir dir;
  PdfBuilder builder;
  // As many endless pages as workers, so that a worker that missed the interruption would keep its
  // page running and hold up the return of extract.
  for (int page = 0; page < 3; ++page) add_endless_page(builder);
  builder.write(dir / "endless.pdf");
  PDFExtractor extractor;
  extractor.page_workers = 3;
  std::atomic<bool> started{false};
  extractor.set_substep_callback([&](const std::string& message) {
    if (message == "Extracting page 3 of 3") started = true;
  });
  std::atomic<std::chrono::steady_clock::time_point> skipped_at{};
  std::thread skipper([&] {
    EXPECT_TRUE(testing::eventually([&] { return started.load(); }));
    std::this_thread::sleep_for(100ms);
    // Stored before interrupt() is called, so the time is in place when the exception it causes
    // reaches the main thread, which reads it before joining.
    skipped_at = std::chrono::steady_clock::now();
    extractor.interrupt();
  });
  EXPECT_THROW(extractor.extract(dir / "endless.pdf", dir / "out"), ExtractionInterrupted);
  const auto stopped_after = std::chrono::steady_clock::now() - skipped_at.load();
  skipper.join();
  // Far below the page time budget (30 s) that would otherwise end the pages.
  EXPECT_LT(stopped_after, 5s);
}

TEST(PDFExtractor, AnImageBiggerThanTheMemoryCeilingFailsAlone) {
  TempDir dir;
  PdfBuilder builder;
  // 4000 x 4000 RGB: 48 MB once decoded, from a few kilobytes of Flate data.
  const int bomb = builder.add_stream(
      "/Type /XObject /Subtype /Image /Width 4000 /Height 4000 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
      testing::deflate(std::string(4000u * 4000u * 3u, '\0')));
  const int fine = builder.add_stream(gray_pixel_image_entries(), "x");
  // The page draws nothing: images are found through its resources, not through what its content
  // shows.
  builder.add_page("", "/XObject << /Bomb " + reference(bomb) + " /Fine " + reference(fine) + " >>");
  builder.write(dir / "bomb.pdf");
  PDFExtractor extractor;
  // 24 << 20 is 25,165,824 bytes, about half of the 48,000,000 that the first image needs once
  // decoded, and ample for the single pixel of the second.
  extractor.memory_ceiling = 24u << 20;
  LogCapture log;

  const auto result = extractor.extract(dir / "bomb.pdf", dir / "out");

  EXPECT_TRUE(result.success);
  // The image that failed keeps its number, so the good one is still img2, and the document
  // remains a success with the failure noted in the log.
  EXPECT_EQ(names_in(dir / "out/bomb_images"), std::vector<std::string>{"page1_img2.png"});
  EXPECT_TRUE(log.contains("Failed to extract image 1 from page 1: ")) << log.text();
}

TEST(PDFExtractor, EveryCorpusPdfEndsWithAResultOrAClearFailure) {
  auto files = testing::corpus_files("pdf", ".pdf");
  const auto bad = testing::corpus_files("bad", ".pdf");
  files.insert(files.end(), bad.begin(), bad.end());
  if (files.empty()) GTEST_SKIP() << "no corpus PDFs in " << testing::corpus_dir();
  // Guards against a corpus that is only partly there, with which the loop would pass after
  // checking very little.
  ASSERT_GT(files.size(), 40u);
  TempDir dir;
  PDFExtractor extractor;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    // Output is kept apart by the corpus folder the file came from, so equal names in pdf and bad
    // do not meet, and the check at the end can look under out/pdf.
    const auto output = dir / "out" / file.parent_path().filename();
    const auto result = extractor.extract(file, output);
    // The extractor names its output by this same function, so the test can work out the images
    // folder for names that are changed on the way.
    const auto stem = BaseExtractor::sanitize_filename(file.filename().string());
    if (result.success) {
      EXPECT_TRUE(std::filesystem::is_directory(output / (stem + "_images")));
    } else {
      // A failure gives a single error that begins with the file's name, and no images folder; a
      // success leaves the folder even if it is empty.
      ASSERT_EQ(result.errors.size(), 1u);
      EXPECT_TRUE(result.errors[0].starts_with("Failed to extract " + file.filename().string() + ": "));
      EXPECT_FALSE(std::filesystem::exists(output / (stem + "_images")));
    }
    // Only the zero-byte file, the renamed text file and the locked one may fail.
    EXPECT_EQ(result.success, file.parent_path().filename() == "pdf" ||
                                  (file.filename() != "pdfplumber-empty.pdf" && file.filename() != "made-text-renamed.pdf" &&
                                   file.filename() != "pdfplumber-password-example.pdf"));
  }
  // JPEG 2000 keeps its stored bytes.
  EXPECT_EQ(names_in(dir / "out/pdf/pdfjs_jpx_smaskindata_images").front(), "page1_img1.jpx");
}

}  // namespace
}  // namespace vellumor
