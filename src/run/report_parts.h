#pragma once
// A shard writes its share of the report (.vellumor/report-I-of-N.json) instead of
// EXTRACTION_REPORT.txt; once every shard has run, merging the parts writes the one report a
// single run would have written (all but its Generated line).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "extractors/extraction_result.h"
#include "run/extraction_manager.h"
#include "run/file_scanner.h"
#include "run/shard.h"

namespace vellumor {

// The parts cannot be merged; the message names the parts at fault.
class ReportPartsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path report_part_file(const std::filesystem::path& output_folder, const Shard& shard);

// run_key: what every shard of one run agrees on (the folder's documents and the run's choices).
// position_of: a document's place in the whole folder's scan order. Throws std::runtime_error.
std::filesystem::path write_report_part(const std::filesystem::path& output_folder, const Shard& shard,
                                        std::uint64_t run_key, const ScanResults& scan,
                                        const ExtractionSummary& summary, const std::vector<ExtractionResult>& results,
                                        const std::function<std::int64_t(const std::filesystem::path&)>& position_of,
                                        const std::filesystem::path& input_folder);

// Writes EXTRACTION_REPORT.txt from the parts in the output folder and returns its path. Throws
// ReportPartsError when parts are missing, damaged or come from different runs, or count what no
// run could have counted (counts that disagree with each other, with a part's results or with the
// folder's scan, two parts holding one document); std::runtime_error when the report cannot be
// written.
std::filesystem::path merge_report_parts(const std::filesystem::path& output_folder);

}  // namespace vellumor
