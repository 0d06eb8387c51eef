#pragma once
// The record a finished (or skipped) run hands the page: counts, then each document's outcome.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "extractors/extraction_result.h"
#include "run/extraction_manager.h"

namespace vellumor::gui {

// processed counts the documents that ended before a skip, or every scanned document of a
// complete run; the three lists follow the order of results. scanned names the documents whose
// pages look scanned and were left unread, which the page offers to read again with OCR; its
// path is the one run_again_with_ocr takes back. kept counts the documents whose earlier results
// stand without their being read again (a re-run's unchanged documents, or those a run over some
// of the folder's documents left out).
nlohmann::ordered_json results_object(const ExtractionSummary& summary, const std::vector<ExtractionResult>& results,
                                      std::int64_t kept);

}  // namespace vellumor::gui
