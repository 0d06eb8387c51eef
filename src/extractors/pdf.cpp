/*
 * Turns one PDF into a text file, a folder of images and, when the run asks for it, a Markdown
 * file. The document is opened once and its page workers serve two passes, text first and images
 * second. In both, a worker fills the slot that belongs to its page, and the pass's finished
 * callback moves that slot into the shared result. An ordinary exception in one pass becomes a
 * warning, so the other pass can still give its output.
 */
#include "extractors/pdf.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/markdown.h"
#include "core/text_file.h"
#include "core/unicode_text.h"
#include "extractors/pdf_markdown.h"
#include "extractors/pdf_page_ocr.h"
#include "formats/mupdf_document.h"
#include "formats/mupdf_images.h"
#include "formats/mupdf_page_guard.h"
#include "formats/mupdf_page_workers.h"
#include "formats/mupdf_scanned_page.h"

namespace vellumor {
namespace {

constexpr const char* kPdfLibrary = "MuPDF";
const std::string kRule(80, '=');
// A page without text whose pictures cover this much of it looks like a scan.
constexpr double kScannedCoverage = 0.5;

// The budget is shown as a fraction of seconds where needed: 1500 ms reads as 1.5 seconds.
std::runtime_error over_budget(int page_number, std::chrono::milliseconds budget) {
  return std::runtime_error(fmt::format("page {} took longer than {} seconds", page_number,
                                        std::chrono::duration<double>(budget).count()));
}

}  // namespace

std::string pdf_page_block(int page_number, std::string_view page_text) {
  std::string block = "\n" + kRule + "\nPage " + std::to_string(page_number) + "\n" + kRule + "\n\n";
  if (text::is_blank(page_text)) {
    block += "[No text on this page]\n";
  } else {
    block += page_text;
  }
  block += "\n";
  return block;
}

PDFExtractor::PDFExtractor()
    : BaseExtractor({"PDFExtractor", "extractors.pdf", "Extracting PDF file: ", "No data extracted from PDF"}) {
  // Creating a context is the test for the library. A failure does not escape the constructor; it
  // leaves pdf_library_available false, which can_extract() and refusal() then act on.
  try {
    const formats::MuPdfContext probe;
    pdf_library_available = true;
  } catch (const std::exception&) {
    unit_log->warn("{} not available - PDF extraction disabled", kPdfLibrary);
  }
}

PDFExtractor::~PDFExtractor() = default;

// Whether ocr_ is set is the only switch for OCR: _read_page() and _extract_text() both test it,
// so this has to be called before extraction starts.
void PDFExtractor::read_scanned_pages(std::shared_ptr<formats::OcrEnginePool> engines) {
  ocr_ = std::make_unique<PdfPageOcr>(std::move(engines));
}

void PDFExtractor::read_scanned_pages(const std::string& languages) {
  read_scanned_pages(std::make_shared<formats::OcrEnginePool>(languages));
}

std::vector<std::string> PDFExtractor::output_suffixes() const {
  std::vector<std::string> suffixes = BaseExtractor::output_suffixes();
  // Must match the folder name built in extract_document(), or a claimed name would not cover the
  // images folder.
  suffixes.emplace_back("_images");
  return suffixes;
}

bool PDFExtractor::can_extract(const std::filesystem::path& filepath) const {
  return config::lower_extension(filepath.string()) == ".pdf" && pdf_library_available;
}

std::optional<std::string> PDFExtractor::refusal(const Document&) const {
  if (pdf_library_available) return std::nullopt;
  return fmt::format("{} not installed - cannot process PDF files", kPdfLibrary);
}

void PDFExtractor::extract_document(const Document& document, ExtractionResult& result) {
  const auto images_dir = document.output_dir / (document.stem + "_images");

  // A context of its own for each document: whatever one document makes MuPDF hold is released
  // with it, and the memory ceiling applies to that document alone, page workers included.
  const formats::MuPdfContext context(memory_ceiling);
  // Declared after the context, and the workers after both, so that destruction runs the other
  // way: workers, document, context.
  const formats::PdfDocument pdf(context, document.path);
  const int page_count = pdf.page_count();
  result.metadata.set("page_count", static_cast<std::int64_t>(page_count));
  unit_log->info("PDF has {} pages", page_count);

  formats::PdfPageWorkers workers(context, pdf, document.path,
                                  page_workers > 0 ? page_workers : formats::default_page_worker_count(), page_count,
                                  [this] { return is_interrupted(); }, page_time_budget, page_worker_allowance);
  std::vector<std::string> markdown_pages;
  const bool markdown = writes_markdown();
  // A failed text pass returns an empty string, which takes the same path as a document without
  // text: no text file, no Markdown, but the image pass below still runs.
  const std::string text = _extract_text(workers, page_count, result, markdown ? &markdown_pages : nullptr);
  const bool wrote_text = !text::is_blank(text);
  if (wrote_text) {
    const auto text_file = document.output_dir / (document.stem + ".txt");
    write_text_file(text_file, text);
    result.add_file(text_file);
    unit_log->info("Extracted text to {}", text_file.filename().string());
  } else {
    result.add_warning("No text content found in PDF");
  }

  std::vector<std::vector<std::string>> picture_links;
  const std::int64_t image_count =
      _extract_images(workers, page_count, images_dir, result, markdown ? &picture_links : nullptr);
  if (image_count > 0) {
    result.metadata.set("images_extracted", image_count);
    unit_log->info("Extracted {} images", image_count);
  } else {
    unit_log->info("No images found in PDF");
  }
  if (markdown && wrote_text) {
    // The image pass gives bare file names, while the Markdown file lies one level above them:
    // page1_img1.png of report.pdf becomes report_images/page1_img1.png.
    for (auto& links : picture_links) {
      for (auto& link : links) link = images_dir.filename().string() + "/" + link;
    }
    save_markdown(document, pdf_document_markdown(markdown_pages, picture_links), result);
  }
}

std::string PDFExtractor::_extract_text(formats::PdfPageWorkers& workers, int page_count, ExtractionResult& result,
                                        std::vector<std::string>* markdown_pages) {
  if (markdown_pages != nullptr) markdown_pages->assign(static_cast<std::size_t>(page_count), std::string());
  // Sized before the pass starts and never resized, so workers can write to different elements at
  // the same time without a lock.
  std::vector<PageText> pages(static_cast<std::size_t>(page_count));
  std::string text;
  std::int64_t read_by_ocr = 0;
  std::int64_t looks_scanned = 0;
  formats::PdfPageWorkers::Pass pass;
  pass.page_count = page_count;
  pass.read = [&](formats::PdfPageWorker& worker, int page) {
    check_interrupted();
    pages[page] = _read_page(worker, page + 1, page_count);
  };
  pass.started = [&](int page) { report_substep(fmt::format("Extracting page {} of {}", page + 1, page_count)); };
  // Text is appended in the order of these calls, so the output relies on pages being finished in
  // ascending order, whatever order they were read in.
  pass.finished = [&](int page) {
    PageText& done = pages[page];
    text += pdf_page_block(page + 1, done.text);
    read_by_ocr += done.read_by_ocr ? 1 : 0;
    looks_scanned += done.looks_scanned ? 1 : 0;
    if (!done.warning.empty()) result.add_warning(done.warning);
    if (markdown_pages != nullptr) (*markdown_pages)[static_cast<std::size_t>(page)] = std::move(done.markdown);
    // Frees the page's strings once merged; otherwise the text of a long document would be held
    // twice until the pass ends.
    done = PageText{};
  };
  try {
    const auto outcome = workers.run(pass);
    // Rethrown here so that a page's failure and an exception from run() itself end in the same
    // handler.
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    // The workers may have read the last pages before a skip that came meanwhile was seen.
    check_interrupted();
  } catch (const std::exception& error) {
    unit_log->error("Error extracting text: {}", error.what());
    result.add_warning(std::string("Text extraction error: ") + error.what());
    // The text gathered so far is dropped, not written as a partial file. Warnings of pages
    // already finished stay in the result, and neither ocr_pages nor scanned_pages is set.
    return {};
  }
  if (ocr_) {
    result.metadata.set("ocr_pages", read_by_ocr);
    if (read_by_ocr > 0) result.add_warning(fmt::format("Text of {} pages was read by OCR", read_by_ocr));
  } else {
    result.scanned_pages = looks_scanned;
  }
  return text;
}

// Tries the text layer first and goes on only when that is blank: without OCR the page is merely
// judged as a scan or not, with OCR it is read. page_number counts from 1, as in messages and file
// names, whereas load_page() counts from 0.
PDFExtractor::PageText PDFExtractor::_read_page(formats::PdfPageWorker& worker, int page_number, int page_count) {
  const auto page = worker.document().load_page(page_number - 1);
  PageText read;
  formats::PageLayout layout;
  const bool markdown = writes_markdown();
  // The layout is requested only for Markdown; a null pointer tells the page that plain text is
  // enough.
  read.text = _read_page_text(worker, page, page_number, markdown ? &layout : nullptr);
  if (!text::is_blank(read.text)) {
    if (markdown) read.markdown = pdf_page_markdown(layout);
    return read;
  }
  if (!ocr_) {
    read.looks_scanned = _looks_scanned(worker, page);
    return read;
  }
  // A failure in here costs only this page its OCR text: it becomes the page's warning and the
  // pass goes on. Errors from the text layer above are not caught and fail the whole pass.
  try {
    auto reading = ocr_->read(
        worker, page, page_number, [&] { return is_interrupted() || worker.page_abandoned(); },
        [&] { report_substep(fmt::format("Reading page {} of {} by OCR", page_number, page_count)); });
    read.read_by_ocr = !text::is_blank(reading.text);
    // When OCR finds nothing either, the blank text of the text layer is kept, and
    // pdf_page_block() puts its placeholder there.
    if (read.read_by_ocr) {
      if (markdown) read.markdown = markdown::text_paragraphs(reading.text);
      read.text = std::move(reading.text);
    }
    read.warning = std::move(reading.warning);
  } catch (const formats::OcrStopped&) {
    check_interrupted();
    // The page is abandoned: an earlier page failed, and the pass ends there.
  } catch (const std::exception& error) {
    read.warning = fmt::format("OCR of page {} failed: {}", page_number, error.what());
  }
  return read;
}

// MuPDF may end an aborted page quietly or with an error of its own; either way the reason for
// the stop decides what happens next.
std::string PDFExtractor::_read_page_text(formats::PdfPageWorker& worker, const formats::PdfPage& page,
                                          int page_number, formats::PageLayout* layout) {
  auto& guard = worker.guard();
  // begin_page() and end_page() must be paired. Whatever the read throws is therefore held in
  // failure, so that end_page() runs on each path before anything is raised.
  fz_cookie* cookie = guard.begin_page();
  std::string page_text;
  std::exception_ptr failure;
  try {
    page_text = page.text(cookie, layout);
  } catch (...) {
    failure = std::current_exception();
  }
  // The stop reason is looked at before the held exception: a page aborted for its time reports
  // the budget, not the error that MuPDF raised because of the abort.
  switch (guard.end_page()) {
    // Also raised for a page whose text is no longer wanted, after an earlier page failed.
    case formats::PageRunGuard::Stop::requested: check_interrupted(); break;
    case formats::PageRunGuard::Stop::over_budget: throw over_budget(page_number, guard.page_budget());
    case formats::PageRunGuard::Stop::none: break;
  }
  // Reached with a failure when the guard did not raise anything itself, as for an error in the
  // page's own content.
  if (failure) std::rethrow_exception(failure);
  return page_text;
}

// Only a hint for the user, so a page that cannot be looked at is simply not counted.
bool PDFExtractor::_looks_scanned(formats::PdfPageWorker& worker, const formats::PdfPage& page) {
  auto& guard = worker.guard();
  fz_cookie* cookie = guard.begin_page();
  double coverage = 0;
  try {
    coverage = formats::picture_coverage(page, cookie);
  } catch (const std::exception&) {
    // A failed look counts as no coverage, which falls below the threshold, so the page is not
    // counted as scanned.
    coverage = 0;
  }
  // Unlike _read_page_text(), running over budget is not an error here: the coverage found up to
  // then decides, and the pass goes on.
  if (guard.end_page() == formats::PageRunGuard::Stop::requested) check_interrupted();
  // The bound is inclusive: a page covered exactly by half counts as scanned.
  return coverage >= kScannedCoverage;
}

std::int64_t PDFExtractor::_extract_images(formats::PdfPageWorkers& workers, int page_count,
                                           const std::filesystem::path& images_dir, ExtractionResult& result,
                                           std::vector<std::vector<std::string>>* page_files) {
  // Done before the early return below, so the caller gets one list for each page, though possibly
  // empty, and can index by page in any case.
  if (page_files != nullptr) page_files->assign(static_cast<std::size_t>(page_count), {});
  if (!ensure_output_dir(images_dir)) {
    result.add_warning("Failed to create images directory: " + images_dir.string());
    return 0;
  }
  std::vector<PageImages> pages(static_cast<std::size_t>(page_count));
  std::int64_t count = 0;
  // Into the result in page order, as a page-by-page read would have put them.
  auto merge = [&](int number) {
    PageImages& page = pages[static_cast<std::size_t>(number)];
    for (const auto& failure : page.failures) unit_log->warn(failure);
    for (const auto& file : page.files) {
      result.add_file(file);
      if (page_files != nullptr) (*page_files)[static_cast<std::size_t>(number)].push_back(file.filename().string());
    }
    count += page.count;
    page = PageImages{};
  };
  formats::PdfPageWorkers::Pass pass;
  pass.page_count = page_count;
  // One cache for each worker, picked by the worker's index, so that threads share none of them
  // and no lock is needed. It outlives the single page, which lets an image used on several pages
  // be found again by the same worker.
  std::vector<formats::RecentImages> recent(static_cast<std::size_t>(workers.size()));
  pass.read = [&](formats::PdfPageWorker& worker, int page) {
    check_interrupted();
    _extract_page_images(worker, recent[worker.index()], page + 1, images_dir, pages[page]);
  };
  pass.finished = [&](int page) { merge(page); };
  try {
    const auto outcome = workers.run(pass);
    if (outcome.failure) {
      // The pass ends at the failed page: what it wrote before failing stays, as in a read that
      // goes page by page, and what later pages wrote meanwhile goes.
      merge(outcome.failed_page);
      // Only unmerged slots still hold files here, since merge() empties a slot. If the page at
      // index 4 fails, its own files are merged just above and those of index 5 onwards are
      // deleted. Deleting is best effort: an error must not replace the failure that is about to
      // be rethrown.
      for (std::size_t later = static_cast<std::size_t>(outcome.failed_page) + 1; later < pages.size(); ++later) {
        for (const auto& file : pages[later].files) {
          std::error_code ignored;
          std::filesystem::remove(file, ignored);
        }
      }
      std::rethrow_exception(outcome.failure);
    }
  } catch (const std::exception& error) {
    unit_log->error("Error extracting images: {}", error.what());
    result.add_warning(std::string("Image extraction error: ") + error.what());
    return 0;
  }
  return count;
}

void PDFExtractor::_extract_page_images(formats::PdfPageWorker& worker, formats::RecentImages& recent,
                                        int page_number, const std::filesystem::path& images_dir,
                                        PageImages& images) {
  // This pass does not use the page guard, so the page's time is measured here, with loading the
  // page and listing its images included.
  const auto started = std::chrono::steady_clock::now();
  const auto& document = worker.document();
  const auto page = document.load_page(page_number - 1);
  const auto xrefs = formats::page_image_xrefs(page);
  for (std::size_t position = 0; position < xrefs.size(); ++position) {
    // Decoding cannot be stopped from outside, so a page of many large images is checked
    // between its images instead.
    check_interrupted();
    // Returns without an error: an earlier page has failed already, and the files written so far
    // are in the slot, where _extract_images() finds them for removal.
    if (worker.page_abandoned()) return;
    if (std::chrono::steady_clock::now() - started > page_time_budget) throw over_budget(page_number, page_time_budget);
    // Numbered by place among the page's images, not by success: if the second of three fails,
    // page 3 still gives page3_img1 and page3_img3.
    const auto index = position + 1;
    try {
      const auto image = recent.extract(document, xrefs[position]);
      ++images.count;
      const auto file = images_dir / fmt::format("page{}_img{}.{}", page_number, index, image->extension);
      write_binary_file(file, image->bytes);
      // Recorded only after the write succeeded, so the result lists no file whose write threw.
      images.files.push_back(file);
      unit_log->debug("Extracted image: {}", file.filename().string());
    } catch (const std::exception& error) {
      // A bad image is noted and the loop moves on to the next. The interruption and budget checks
      // stand outside this try, so what they throw ends the page instead.
      images.failures.push_back(fmt::format("Failed to extract image {} from page {}: {}", index, page_number, error.what()));
    }
  }
}

}  // namespace vellumor
