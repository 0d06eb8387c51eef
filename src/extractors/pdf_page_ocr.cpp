/*
 * Draws one PDF page as a grey image within a pixel limit, then has the page worker's own OCR
 * engine read it. Either phase can be ended by the caller's stop or by taking too long. A stop
 * leaves as OcrStopped, while a page that is too large or too slow comes back with a warning and
 * no text.
 */
#include "extractors/pdf_page_ocr.h"

#include <fmt/format.h>

#include <exception>
#include <optional>

#include "formats/mupdf_document.h"
#include "formats/mupdf_page_workers.h"
#include "formats/mupdf_scanned_page.h"

namespace vellumor {
namespace {

// How often a page under OCR tells the run it is alive.
constexpr std::chrono::milliseconds kProgressInterval{250};

}  // namespace

PdfPageOcr::Reading PdfPageOcr::read(formats::PdfPageWorker& worker, const formats::PdfPage& page, int page_number,
                                     const std::function<bool()>& stop, const std::function<void()>& progress) {
  using Clock = std::chrono::steady_clock;
  fz_context* ctx = page.context();
  const fz_rect bounds = formats::guarded(ctx, [&] { return fz_bound_page(ctx, &page.get()->super); });
  const int dpi = formats::ocr_resolution(bounds, kResolution, kMostPixels);
  // A page 100 inches square fits into 60 million pixels at about 77 dpi and is read; one 200
  // inches square would get less than 39 dpi and is skipped before anything is drawn.
  if (dpi < kLowestResolution) {
    return {"", fmt::format("Page {} is too large to read by OCR", page_number)};
  }

  auto& guard = worker.guard();
  fz_cookie* cookie = guard.begin_page();
  std::optional<formats::GreyPixmap> drawn;
  std::exception_ptr failure;
  try {
    drawn.emplace(formats::draw_grey_page(page, dpi, cookie));
  } catch (...) {
    // Held back until end_page has closed what begin_page opened; a stop or an overrun is then
    // reported ahead of this error.
    failure = std::current_exception();
  }
  switch (guard.end_page()) {
    case formats::PageRunGuard::Stop::requested: throw formats::OcrStopped();
    case formats::PageRunGuard::Stop::over_budget:
      return {"", fmt::format("Page {} took too long to draw for OCR", page_number)};
    case formats::PageRunGuard::Stop::none: break;
  }
  if (failure) std::rethrow_exception(failure);
  const formats::GreyImage image = drawn->image();
  // A blank page, or one too small to hold a word.
  if (image.width < 16 || image.height < 16 || !drawn->has_ink()) return {};

  formats::OcrEngine& engine = engines_->engine(worker.index());
  const auto started = Clock::now();
  auto last_progress = started;
  bool over_budget = false;
  formats::OcrText read;
  try {
    read = engine.read(image, [&](int) {
      const auto now = Clock::now();
      if (now - last_progress >= kProgressInterval) {
        last_progress = now;
        progress();
      }
      // The clock starts after the drawing, so recognition has the whole budget to itself. The
      // flag tells the handler below which reason ended the read.
      over_budget = now - started > page_budget_;
      return !over_budget && !stop();
    });
  } catch (const formats::OcrStopped&) {
    if (!over_budget) throw;
    return {"", fmt::format("OCR of page {} took longer than {} seconds and was stopped", page_number,
                            std::chrono::duration_cast<std::chrono::seconds>(page_budget_).count())};
  }
  return {read.words > 0 ? std::move(read.text) : std::string(), ""};
}

}  // namespace vellumor
