#include "extractors/registry.h"

#include "extractors/excel.h"
#include "extractors/pdf.h"
#include "extractors/powerpoint.h"
#include "extractors/word.h"

namespace vellumor {

std::vector<std::unique_ptr<BaseExtractor>> make_extractors(const ExtractorOptions& options) {
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  // The run tries them in this order for each document.
  extractors.push_back(std::make_unique<ExcelExtractor>(options.formats));
  auto pdf = std::make_unique<PDFExtractor>();
  if (options.pdf_memory_ceiling > 0) pdf->memory_ceiling = options.pdf_memory_ceiling;
  pdf->page_worker_allowance = options.page_worker_allowance;
  extractors.push_back(std::move(pdf));
  extractors.push_back(std::make_unique<WordExtractor>(options.formats));
  extractors.push_back(std::make_unique<PowerPointExtractor>(options.extract_slide_images, options.formats));
  return extractors;
}

}  // namespace vellumor
