/*
 * Stores the outcome of one shard of a run as a JSON part file and later merges the parts into one
 * report. write_report_part records the scan, the summary and each result with its position in the
 * whole scan; merge_report_parts finds the parts by name, reads them back and hands the combined
 * data to ReportGenerator. The merge checks before it writes: no part may be missing, the parts
 * must come from one run, and each part's counts must fit its own results. A part that fails a
 * check ends the merge with a ReportPartsError, before the report is written.
 */
#include "run/report_parts.h"

#include <algorithm>
#include <map>
#include <regex>

#include "config.h"
#include "run/report.h"
#include "run/result_record.h"

namespace vellumor {
namespace {

using Json = nlohmann::ordered_json;

// Both values are written into each part and compared in read_part. A change to the layout needs a
// new version number, or parts of the old layout would be read as if they had the new one.
constexpr std::string_view kFormatName = "vellumor-report-part";
constexpr int kFormatVersion = 1;

// OutputRemoval refuses paths below this folder by the same name, so the two must change together.
std::filesystem::path parts_folder(const std::filesystem::path& output_folder) { return output_folder / ".vellumor"; }

// File types are stored as an array of [extension, count] pairs, which keeps their order;
// merge_report_parts compares the lists element by element, so the order counts.
Json scan_record(const ScanResults& scan) {
  Json types = Json::array();
  for (const auto& [extension, count] : scan.file_types) types.push_back(Json::array({text_record(extension), count}));
  return Json{{"supported_count", scan.supported_count},
              {"unsupported_count", scan.unsupported_count},
              {"total_size", scan.total_size},
              {"file_types", std::move(types)}};
}

// Inverse of scan_record. A missing key makes at throw, which read_part reports as a damaged part;
// the same holds for summary_from.
ScanResults scan_from(const Json& record) {
  ScanResults scan;
  scan.supported_count = count_from_record(record.at("supported_count"));
  scan.unsupported_count = count_from_record(record.at("unsupported_count"));
  scan.total_size = static_cast<std::uint64_t>(count_from_record(record.at("total_size")));
  for (const auto& type : record.at("file_types")) {
    scan.file_types.emplace_back(text_from_record(type.at(0)), count_from_record(type.at(1)));
  }
  return scan;
}

ExtractionSummary summary_from(const Json& record) {
  ExtractionSummary summary;
  summary.total_processed = count_from_record(record.at("total_processed"));
  summary.successful = count_from_record(record.at("successful"));
  summary.failed = count_from_record(record.at("failed"));
  summary.warnings = count_from_record(record.at("warnings"));
  summary.total_files_extracted = count_from_record(record.at("total_files_extracted"));
  summary.cancelled = record.at("cancelled").get<bool>();
  summary.skipped = record.at("skipped").get<bool>();
  summary.processed_count = count_from_record(record.at("processed_count"));
  return summary;
}

struct Part {
  std::string file_name;
  // The run key and the program version joined by a space; parts in which this text differs are
  // not merged.
  std::string run;
  ScanResults scan;
  ExtractionSummary summary;
  std::vector<std::pair<std::int64_t, ExtractionResult>> results;  // by position in the whole scan
};

Part read_part(const std::filesystem::path& file, const std::filesystem::path& output_folder, const Shard& shard) {
  Part part;
  part.file_name = file.filename().string();
  try {
    const Json record = read_record_file(file);
    // The order of the tests matters: a file that did not parse is a discarded value, on which
    // value would throw a type error instead of giving this message, and the version is read only
    // once the format name fits.
    if (record.is_discarded() || record.value("format", std::string()) != kFormatName ||
        integer_from_record(record.at("version")) != kFormatVersion) {
      throw RecordError("not a report part of this version");
    }
    if (integer_from_record(record.at("shard")) != shard.index ||
        integer_from_record(record.at("shards")) != shard.count) {
      throw RecordError("its shard differs from its name");
    }
    part.run = record.at("run").get<std::string>() + " " + record.at("program").get<std::string>();
    part.scan = scan_from(record.at("scan"));
    part.summary = summary_from(record.at("summary"));
    for (const auto& result : record.at("results")) {
      part.results.emplace_back(count_from_record(result.at("position")),
                                result_from_record(result.at("result"), text_from_record(result.at("path")),
                                                   output_folder));
    }
  } catch (const std::exception& error) {
    // Failures of reading, parsing and the checks above all end up as one error type that names
    // the file.
    throw ReportPartsError("the report part " + part.file_name + " is damaged: " + error.what());
  }
  return part;
}

// a + b. Each count of a part is at most 2^53, but a merge adds up as many parts as the file
// names allow, and a sum past what the type holds would print as a negative count.
std::int64_t checked_sum(std::int64_t a, std::int64_t b, const std::string& what) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw ReportPartsError(what + " add up past any count");
  return sum;
}

std::string counted(std::int64_t count, const char* what) { return std::to_string(count) + " " + what; }

// Refuses a part whose counts no run could have written: they disagree with each other, with the
// part's own results or with the scan of the whole folder. The merged report prints the sums of
// these counts beside the results, so a part that claims more than it holds would make the report
// say what never happened.
void check_counts(const Part& part) {
  const auto refuse = [&](const std::string& why) {
    throw ReportPartsError("the report part " + part.file_name + " cannot be right: " + why);
  };
  const std::int64_t documents = part.scan.supported_count;
  std::int64_t typed = 0;
  for (const auto& [extension, count] : part.scan.file_types) {
    typed = checked_sum(typed, count, "the file types of the report part " + part.file_name);
  }
  if (typed != documents) {
    refuse("its file types count " + std::to_string(typed) + " documents, its scan " + std::to_string(documents));
  }
  const ExtractionSummary& summary = part.summary;
  // total_processed is what this shard was given, so it may be less than the folder's documents
  // but not more.
  if (summary.total_processed > documents) {
    refuse("it was given " + std::to_string(summary.total_processed) + " documents of a folder of " +
           std::to_string(documents));
  }
  const std::int64_t ended =
      checked_sum(summary.successful, summary.failed, "the counts of the report part " + part.file_name);
  if (ended != summary.processed_count) {
    refuse(counted(summary.successful, "successful") + " and " + counted(summary.failed, "failed") + " are not the " +
           std::to_string(summary.processed_count) + " it processed");
  }
  const std::string processed = "it processed " + std::to_string(summary.processed_count) + " of its " +
                                std::to_string(summary.total_processed) + " documents";
  if (summary.processed_count > summary.total_processed) refuse(processed);
  // A run that ended early may have processed fewer than it was given, but then one of the two
  // flags has to say so.
  if (summary.processed_count < summary.total_processed && !summary.skipped && !summary.cancelled) {
    refuse(processed + " and was neither skipped nor cancelled");
  }
  // Fewer results than processed documents are accepted. Together with the check on successful
  // below, only failed documents can lack one: counts of 4 successful and 1 failed pass with 4
  // successful results, but not with 3.
  if (static_cast<std::int64_t>(part.results.size()) > summary.processed_count) {
    refuse("it holds " + std::to_string(part.results.size()) + " results of " +
           std::to_string(summary.processed_count) + " documents processed");
  }
  std::int64_t successful = 0;
  std::int64_t with_warnings = 0;
  std::int64_t files = 0;
  for (const auto& [position, result] : part.results) {
    // Positions start at 1, so the last valid one equals the number of documents.
    if (position < 1 || position > documents) {
      refuse("a result at position " + std::to_string(position) + " of a folder of " + std::to_string(documents) +
             " documents");
    }
    // Files count for successful results only, while the warnings below count for failed ones too;
    // the summary has to have been counted the same way to pass.
    if (result.success) {
      ++successful;
      files += static_cast<std::int64_t>(result.extracted_files.size());
    }
    if (!result.warnings.empty()) ++with_warnings;
  }
  if (summary.successful != successful) {
    refuse("it counts " + counted(summary.successful, "successful") + ", its results " + std::to_string(successful));
  }
  if (summary.warnings != with_warnings) {
    refuse("it counts " + counted(summary.warnings, "with warnings") + ", its results " +
           std::to_string(with_warnings));
  }
  if (summary.total_files_extracted != files) {
    refuse("it counts " + counted(summary.total_files_extracted, "files extracted") + ", its successful results " +
           std::to_string(files));
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The parts in the folder, by their count of shards and then their index.
std::map<int, std::map<int, std::filesystem::path>> parts_in(const std::filesystem::path& folder) {
  // At most six digits keep stoi within an int, and the ban on a leading zero gives each number
  // one spelling, so two files cannot claim the same slot.
  static const std::regex kPartName(R"(report-([1-9][0-9]{0,5})-of-([1-9][0-9]{0,5})\.json)");
  std::map<int, std::map<int, std::filesystem::path>> parts;
  std::error_code error;
  // The error code overloads do not throw for a folder that is missing or unreadable; the map
  // stays empty and merge_report_parts says that there are no parts.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::smatch match;
    const std::string name = entry->path().filename().string();
    // Group 2 is the outer key: report-2-of-3.json lands in parts[3][2]. The match points into
    // name, which therefore has to be a variable and not a temporary.
    if (std::regex_match(name, match, kPartName)) parts[std::stoi(match[2])][std::stoi(match[1])] = entry->path();
  }
  return parts;
}

}  // namespace

std::filesystem::path report_part_file(const std::filesystem::path& output_folder, const Shard& shard) {
  return parts_folder(output_folder) / ("report-" + shard.name() + ".json");
}

std::filesystem::path write_report_part(const std::filesystem::path& output_folder, const Shard& shard,
                                        std::uint64_t run_key, const ScanResults& scan,
                                        const ExtractionSummary& summary, const std::vector<ExtractionResult>& results,
                                        const std::function<std::int64_t(const std::filesystem::path&)>& position_of,
                                        const std::filesystem::path& input_folder) {
  Json records = Json::array();
  for (const auto& result : results) {
    // position_of has to give the 1-based place in the whole scan, not within the shard, or the
    // merge would refuse the part or put its results in the wrong order. The path is stored
    // relative to the input folder.
    records.push_back(Json{{"position", position_of(result.source_file)},
                           {"path", relative_path_record(result.source_file, input_folder)},
                           {"result", result_record(result, output_folder)}});
  }
  Json summary_json;
  // The keys to_json writes have to be the ones summary_from reads.
  to_json(summary_json, summary);
  const Json record{{"format", kFormatName},       {"version", kFormatVersion},
                    {"program", config::APP_VERSION}, {"run", hash_record(run_key)},
                    {"shard", shard.index},           {"shards", shard.count},
                    {"scan", scan_record(scan)},      {"summary", std::move(summary_json)},
                    {"results", std::move(records)}};
  const std::filesystem::path file = report_part_file(output_folder, shard);
  write_record_file(output_folder, file, record);
  return file;
}

std::filesystem::path merge_report_parts(const std::filesystem::path& output_folder) {
  const std::filesystem::path folder = parts_folder(output_folder);
  const auto parts = parts_in(folder);
  if (parts.empty()) throw ReportPartsError("no report parts in " + folder.string());
  // The outer map has one entry per count of shards, so a second entry means parts of another
  // split lie in the folder. The message names the first file of each split.
  if (parts.size() > 1) {
    std::vector<std::string> splits;
    for (const auto& [count, files] : parts) splits.push_back(files.begin()->second.filename().string());
    throw ReportPartsError("report parts of runs split differently: " + joined(splits) +
                           "; remove the parts of the other runs");
  }
  const int count = parts.begin()->first;
  const auto& files = parts.begin()->second;
  std::vector<std::string> missing;
  // With parts 1 and 3 of 3 present, this collects report-2-of-3.json; the gaps are gathered first
  // so that one message names them all.
  for (int index = 1; index <= count; ++index) {
    if (!files.contains(index)) missing.push_back(report_part_file(output_folder, Shard{index, count}).filename().string());
  }
  if (!missing.empty()) throw ReportPartsError("missing report parts: " + joined(missing));

  std::vector<Part> read;
  for (const auto& [index, file] : files) read.push_back(read_part(file, output_folder, Shard{index, count}));
  std::map<std::string, std::vector<std::string>> by_run;
  for (const auto& part : read) by_run[part.run].push_back(part.file_name);
  if (by_run.size() > 1) {
    std::vector<std::string> groups;
    for (const auto& [run, names] : by_run) groups.push_back("(" + joined(names) + ")");
    throw ReportPartsError("the report parts come from different runs: " + joined(groups) +
                           "; run the shards again over the same folder with the same options");
  }

  // The reference stays valid because read is not resized after this; the loop that adds up the
  // parts moves their results out but leaves scan alone.
  const ScanResults& scan = read.front().scan;
  for (const auto& part : read) {
    check_counts(part);
    if (part.scan.supported_count != scan.supported_count || part.scan.file_types != scan.file_types) {
      throw ReportPartsError("the report parts " + read.front().file_name + " and " + part.file_name +
                             " scanned different folders");
    }
  }
  const std::string sums = "the counts of the report parts";
  ExtractionSummary summary;
  std::vector<std::pair<std::int64_t, ExtractionResult>> positioned;
  std::map<std::int64_t, const std::string*> holder;  // the part that holds each position's result
  for (auto& part : read) {
    summary.total_processed = checked_sum(summary.total_processed, part.summary.total_processed, sums);
    summary.successful = checked_sum(summary.successful, part.summary.successful, sums);
    summary.failed = checked_sum(summary.failed, part.summary.failed, sums);
    summary.warnings = checked_sum(summary.warnings, part.summary.warnings, sums);
    summary.total_files_extracted =
        checked_sum(summary.total_files_extracted, part.summary.total_files_extracted, sums);
    summary.cancelled = summary.cancelled || part.summary.cancelled;
    summary.skipped = summary.skipped || part.summary.skipped;
    summary.processed_count = checked_sum(summary.processed_count, part.summary.processed_count, sums);
    // Each document is one shard's: the parts together were given at most the folder's documents.
    if (summary.total_processed > scan.supported_count) {
      throw ReportPartsError("the report parts were given more documents than the " +
                             std::to_string(scan.supported_count) + " of their folder");
    }
    for (auto& result : part.results) {
      // emplace leaves an existing entry alone, so on a clash earlier points to the part that
      // claimed the position first, which the message names.
      const auto [earlier, first] = holder.emplace(result.first, &part.file_name);
      if (!first) {
        throw ReportPartsError("the report parts " + *earlier->second + " and " + part.file_name +
                               " both hold the result of document " + std::to_string(result.first));
      }
      positioned.push_back(std::move(result));
    }
  }
  // Shards may hold interleaved positions, such as 1 and 3 in one and 2 and 4 in the other;
  // sorting restores the order of the scan. Positions are unique by now, so an unstable sort has
  // no ties to disturb.
  std::sort(positioned.begin(), positioned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ExtractionResult> results;
  results.reserve(positioned.size());
  for (auto& [position, result] : positioned) results.push_back(std::move(result));
  return ReportGenerator::generate_summary_report(output_folder, scan, summary, results);
}

}  // namespace vellumor
