/*
 * Turns one set of options into four configured extractors, owned by the returned list. PDF, Word
 * and PowerPoint share a single pool of OCR engines, which lives as long as one of them holds it;
 * with OCR off, no pool is made and none of them is told to read images.
 */
#include "extractors/registry.h"

#include "extractors/excel.h"
#include "extractors/pdf.h"
#include "extractors/powerpoint.h"
#include "extractors/word.h"
#include "formats/ocr_engine.h"

namespace vellumor {

std::vector<std::unique_ptr<BaseExtractor>> make_extractors(const ExtractorOptions& options) {
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  // The run tries them in this order for each document.
  extractors.push_back(std::make_unique<ExcelExtractor>(options.formats));
  // One engine a thread for the whole process, whichever document type it reads.
  std::shared_ptr<formats::OcrEnginePool> engines;
  if (options.ocr) engines = std::make_shared<formats::OcrEnginePool>(options.ocr_languages);
  auto pdf = std::make_unique<PDFExtractor>();
  if (options.pdf_memory_ceiling > 0) pdf->memory_ceiling = options.pdf_memory_ceiling;
  pdf->page_worker_allowance = options.page_worker_allowance;
  if (engines) pdf->read_scanned_pages(engines);
  // The move leaves pdf null, so its own settings have to be in place by now; Word and PowerPoint
  // are handled in the same order.
  extractors.push_back(std::move(pdf));
  auto word = std::make_unique<WordExtractor>(options.formats);
  if (engines) word->read_text_in_pictures(engines);
  extractors.push_back(std::move(word));
  auto powerpoint = std::make_unique<PowerPointExtractor>(options.extract_slide_images, options.formats);
  if (engines) powerpoint->read_text_in_pictures(engines);
  extractors.push_back(std::move(powerpoint));
  for (const auto& extractor : extractors) extractor->write_markdown(options.markdown);
  return extractors;
}

}  // namespace vellumor
