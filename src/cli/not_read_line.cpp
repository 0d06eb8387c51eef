/*
 * Words the closing notes about files passed over and pages without text. For the first, each
 * extension's position in the config table decides both whether --all-formats would read it and
 * how equal counts are ordered.
 */
#include "cli/not_read_line.h"

#include <algorithm>

namespace vellumor::cli {
namespace {

// Position in the table of formats read on request, or -1.
int more_format_position(const std::string& extension) {
  // Runs on across families, so the extensions of a later family rank after those of an earlier
  // one.
  int position = 0;
  for (const auto& [family, extensions] : config::MORE_EXTENSIONS()) {
    for (const auto& candidate : extensions) {
      if (candidate == extension) return position;
      ++position;
    }
  }
  return -1;
}

}  // namespace

std::string not_read_line(const FileTypeCounts& other_files, config::FormatChoice formats) {
  FileTypeCounts readable;
  std::int64_t others = 0;
  for (const auto& [extension, count] : other_files) {
    // Under any choice but standard nothing is left to suggest, so every count goes to the others.
    if (formats == config::FormatChoice::standard && more_format_position(extension) >= 0) {
      readable.emplace_back(extension, count);
    } else {
      others += count;
    }
  }
  // 9 .ppt come before 5 .doc; equal counts fall back to table order.
  std::stable_sort(readable.begin(), readable.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : more_format_position(a.first) < more_format_position(b.first);
  });
  std::string line;
  for (const auto& [extension, count] : readable) {
    line += (line.empty() ? "" : ", ") + std::to_string(count) + " " + extension;
  }
  if (!line.empty()) line += " (add --all-formats to read them)";
  // With nothing readable the separator is dropped: "Not read: 12 other files".
  if (others > 0) line += (line.empty() ? "" : "; ") + std::to_string(others) + (others == 1 ? " other file" : " other files");
  return line.empty() ? line : "Not read: " + line;
}

std::string scanned_pages_line(const std::vector<ExtractionResult>& results) {
  // Counts documents, not pages: one with 40 scanned pages adds 1.
  const auto documents = std::count_if(results.begin(), results.end(), [](const ExtractionResult& result) {
    return result.scanned_pages > 0;
  });
  if (documents == 0) return "";
  if (documents == 1) return "1 document has pages with no text layer that look scanned; add --ocr to read them";
  return std::to_string(documents) + " documents have pages with no text layer that look scanned; add --ocr to read them";
}

}  // namespace vellumor::cli
