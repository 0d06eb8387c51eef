#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "extractors/base.h"

namespace vellumor {

struct ExtractorOptions {
  bool extract_slide_images = false;
  // MuPDF's memory ceiling for one PDF; 0 keeps the reader's own. A run with several worker
  // processes gives each its share, so that the ceiling holds for the run as a whole.
  std::size_t pdf_memory_ceiling = 0;
};

// The extractors of a run in the order the run tries them: Excel, PDF, Word, PowerPoint.
// The window and the headless command both build their runs from this list.
std::vector<std::unique_ptr<BaseExtractor>> make_extractors(const ExtractorOptions& options);

}  // namespace vellumor
