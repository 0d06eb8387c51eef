/*
 * Turns the outcome of a run into the one record the page receives. A single pass over the results
 * puts each document into the succeeded, warnings or failed list, and also into scanned when it
 * has scanned pages. The summary and the earlier results supply the counts around those lists.
 */
#include "gui/results_object.h"

namespace vellumor::gui {
namespace {

using Record = nlohmann::ordered_json;

// Starting from an explicit array makes an empty input come out as [] and not as null.
Record texts(const std::vector<std::string>& items) {
  Record list = Record::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

Record output_names(const ExtractionResult& result) {
  Record list = Record::array();
  for (const auto& file : result.extracted_files) list.push_back(std::filesystem::path(file).filename().string());
  return list;
}

}  // namespace

Record results_object(const ExtractionSummary& summary, const std::vector<ExtractionResult>& results,
                      const EarlierResults& earlier) {
  Record succeeded = Record::array();
  Record with_warnings = Record::array();
  Record failed = Record::array();
  Record scanned = Record::array();
  for (const auto& result : results) {
    Record entry{{"file", result.source_file.filename().string()}, {"path", result.source_file.string()}};
    if (result.scanned_pages > 0) {
      // The copy is taken before any outcome fields are added, so a scanned entry holds just file,
      // path and pages. The document still goes on to one of the three outcome lists.
      Record document = entry;
      document["pages"] = result.scanned_pages;
      scanned.push_back(std::move(document));
    }
    // Failure is tested before warnings: a failed document goes to the failed list with its
    // errors, and its warnings are not passed on.
    if (!result.success) {
      entry["errors"] = texts(result.errors);
      failed.push_back(std::move(entry));
      continue;
    }
    entry["outputs"] = output_names(result);
    entry["output_count"] = result.extracted_files.size();
    if (result.warnings.empty()) {
      succeeded.push_back(std::move(entry));
    } else {
      entry["messages"] = texts(result.warnings);
      with_warnings.push_back(std::move(entry));
    }
  }
  // A skipped run reports processed_count and a complete one total_processed. The skipped list in
  // this record is empty in either case.
  return Record{{"processed", summary.skipped ? summary.processed_count : summary.total_processed},
                {"extracted", summary.total_files_extracted},
                {"kept", earlier.kept},
                {"removed", earlier.removed},
                {"removal_refused", earlier.removal_refused ? Record{{"found", earlier.removal_refused->found},
                                                                     {"listed", earlier.removal_refused->listed}}
                                                             : Record()},
                {"succeeded", std::move(succeeded)},
                {"warnings", std::move(with_warnings)},
                {"failed", std::move(failed)},
                {"skipped", Record::array()},
                {"scanned", std::move(scanned)}};
}

}  // namespace vellumor::gui
