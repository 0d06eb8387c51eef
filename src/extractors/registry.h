#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "extractors/base.h"

namespace vellumor {
namespace formats {
class PageWorkerAllowance;
}

struct ExtractorOptions {
  bool extract_slide_images = false;
  // FormatChoice::all: the Word and PowerPoint extractors take the 97-2003 formats, and every
  // family its Open XML twins.
  config::FormatChoice formats = config::FormatChoice::standard;
  // Pages and pictures that are only images of text are read by Tesseract in these languages.
  bool ocr = false;
  std::string ocr_languages = "eng";
  // Each document also gets its Markdown.
  bool markdown = false;
  // MuPDF's memory ceiling for one PDF; 0 keeps the reader's own. A run with several worker
  // processes gives each its share, so that the ceiling holds for the run as a whole.
  std::size_t pdf_memory_ceiling = 0;
  // A worker process's share of the run's cores for a PDF's page workers; none: all of them read.
  formats::PageWorkerAllowance* page_worker_allowance = nullptr;
};

// The extractors of a run in the order the run tries them: Excel, PDF, Word, PowerPoint.
// The window and the headless command both build their runs from this list.
std::vector<std::unique_ptr<BaseExtractor>> make_extractors(const ExtractorOptions& options);

// Builds a run's extractors from its options: make_extractors, or a test's stand-ins.
using ExtractorFactory = std::function<std::vector<std::unique_ptr<BaseExtractor>>(const ExtractorOptions&)>;

}  // namespace vellumor
