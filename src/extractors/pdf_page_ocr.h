#pragma once
// The text of a PDF page that has none, read by OCR: the page drawn in grey at 300 dpi and read
// by the engine of the page worker that holds it, so that a document's pages are read on every
// core the run lends it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "formats/ocr_engine.h"

namespace vellumor {

namespace formats {
class PdfPage;
class PdfPageWorker;
}  // namespace formats

class PdfPageOcr {
 public:
  // Pages are drawn at this resolution, or lower where they would exceed kMostPixels.
  static constexpr int kResolution = 300;
  static constexpr double kMostPixels = 60e6;
  // Below this, text of any usual size is too small to read: such a page is skipped.
  static constexpr int kLowestResolution = 50;

  // engines: one for each page worker, by its index.
  explicit PdfPageOcr(std::shared_ptr<formats::OcrEnginePool> engines,
                      std::chrono::milliseconds page_budget = std::chrono::minutes(2))
      : engines_(std::move(engines)), page_budget_(page_budget) {}

  struct Reading {
    std::string text;     // empty when the page holds nothing to read
    std::string warning;  // why the page was not read, when it was not
  };

  // stop is polled while the page is drawn and as words are recognised; progress is called now
  // and then on the reading thread. Throws OcrStopped when stop said so, and what the engine's
  // load throws.
  Reading read(formats::PdfPageWorker& worker, const formats::PdfPage& page, int page_number,
               const std::function<bool()>& stop, const std::function<void()>& progress);

 private:
  std::shared_ptr<formats::OcrEnginePool> engines_;
  std::chrono::milliseconds page_budget_;
};

}  // namespace vellumor
