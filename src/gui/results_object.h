#pragma once
// The record a finished (or skipped) run hands the page: counts, then each document's outcome.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "extractors/extraction_result.h"
#include "run/extraction_manager.h"
#include "run/output_removal.h"

namespace vellumor::gui {

// processed counts the documents that ended before a skip, or every scanned document of a
// complete run; the three lists follow the order of results. scanned names the documents whose
// pages look scanned and were left unread, which the page offers to read again with OCR; its
// path is the one run_again_with_ocr takes back. kept counts the documents whose earlier results
// stand without their being read again (a re-run's unchanged documents, or those a run over some
// of the folder's documents left out); removed the documents gone from the folder whose files a
// re-run removed; removal_refused, when it removed none because the input seemed to have
// vanished, how many of the documents the earlier run listed it found (null otherwise).
struct EarlierResults {
  std::int64_t kept = 0;
  std::int64_t removed = 0;
  std::optional<RemovalRefusal> removal_refused;
};
nlohmann::ordered_json results_object(const ExtractionSummary& summary, const std::vector<ExtractionResult>& results,
                                      const EarlierResults& earlier);

}  // namespace vellumor::gui
