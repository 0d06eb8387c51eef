#pragma once
// The lines that name what a run met and did not read, so that a folder of formats the run passes
// over, or of scans it left without text, never ends in silence.

#include <string>
#include <vector>

#include "config.h"
#include "extractors/extraction_result.h"
#include "run/file_scanner.h"

namespace vellumor::cli {

// "Not read: 76 .doc, 49 .ppt (add --all-formats to read them); 12 other files", or "" when the
// run read every file it met. The formats --all-formats would read come first, most files first.
std::string not_read_line(const FileTypeCounts& other_files, config::FormatChoice formats);

// "3 documents have pages with no text layer that look scanned; add --ocr to read them", or ""
// when no document has such pages.
std::string scanned_pages_line(const std::vector<ExtractionResult>& results);

}  // namespace vellumor::cli
