#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "extractors/base.h"

namespace vellumor {

struct ExtractorOptions {
  bool extract_slide_images = false;
};

// The extractors of a run in the order the run tries them: Excel, PDF, Word, PowerPoint.
// The window and the headless command both build their runs from this list.
std::vector<std::unique_ptr<BaseExtractor>> make_extractors(const ExtractorOptions& options);

}  // namespace vellumor
