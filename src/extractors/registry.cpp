#include "extractors/registry.h"

#include "extractors/excel.h"
#include "extractors/powerpoint.h"
#include "extractors/word.h"

namespace vellumor {

std::vector<std::unique_ptr<BaseExtractor>> make_extractors(const std::filesystem::path& output_base,
                                                            const ExtractorOptions& options) {
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  // Each document family registers here, in this order: Excel, PDF, Word, PowerPoint.
  extractors.push_back(std::make_unique<ExcelExtractor>(output_base));
  extractors.push_back(std::make_unique<WordExtractor>(output_base));
  extractors.push_back(std::make_unique<PowerPointExtractor>(output_base, options.extract_slide_images));
  (void)output_base;
  (void)options;
  return extractors;
}

}  // namespace vellumor
