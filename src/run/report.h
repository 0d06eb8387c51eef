#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "extractors/extraction_result.h"
#include "run/extraction_manager.h"
#include "run/file_scanner.h"

namespace vellumor {

// Writes EXTRACTION_REPORT.txt at the top of a run's output folder. Stateless.
class ReportGenerator {
 public:
  // Returns the report's path. On failure logs "Failed to generate report: ..." and rethrows.
  static std::filesystem::path generate_summary_report(const std::filesystem::path& output_dir,
                                                       const ScanResults& scan_results,
                                                       const ExtractionSummary& extraction_summary,
                                                       const std::vector<ExtractionResult>& extraction_results);

  // The report's text, as it goes into the file, with "\n" line ends.
  static std::string render(const std::filesystem::path& output_dir, const ScanResults& scan_results,
                            const ExtractionSummary& extraction_summary,
                            const std::vector<ExtractionResult>& extraction_results, const std::string& generated_at);

  // "1.50 KB"
  static std::string _format_size(std::uint64_t size_bytes);
  // A metadata value as the report shows it: digits, or ['a', "b's"].
  static std::string format_metadata_value(const MetadataValue& value);
};

}  // namespace vellumor
