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

constexpr std::string_view kFormatName = "vellumor-report-part";
constexpr int kFormatVersion = 1;

std::filesystem::path parts_folder(const std::filesystem::path& output_folder) { return output_folder / ".vellumor"; }

Json scan_record(const ScanResults& scan) {
  Json types = Json::array();
  for (const auto& [extension, count] : scan.file_types) types.push_back(Json::array({text_record(extension), count}));
  return Json{{"supported_count", scan.supported_count},
              {"unsupported_count", scan.unsupported_count},
              {"total_size", scan.total_size},
              {"file_types", std::move(types)}};
}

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
    throw ReportPartsError("the report part " + part.file_name + " is damaged: " + error.what());
  }
  return part;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The parts in the folder, by their count of shards and then their index.
std::map<int, std::map<int, std::filesystem::path>> parts_in(const std::filesystem::path& folder) {
  static const std::regex kPartName(R"(report-([1-9][0-9]{0,5})-of-([1-9][0-9]{0,5})\.json)");
  std::map<int, std::map<int, std::filesystem::path>> parts;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::smatch match;
    const std::string name = entry->path().filename().string();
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
    records.push_back(Json{{"position", position_of(result.source_file)},
                           {"path", relative_path_record(result.source_file, input_folder)},
                           {"result", result_record(result, output_folder)}});
  }
  Json summary_json;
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
  if (parts.size() > 1) {
    std::vector<std::string> splits;
    for (const auto& [count, files] : parts) splits.push_back(files.begin()->second.filename().string());
    throw ReportPartsError("report parts of runs split differently: " + joined(splits) +
                           "; remove the parts of the other runs");
  }
  const int count = parts.begin()->first;
  const auto& files = parts.begin()->second;
  std::vector<std::string> missing;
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

  ExtractionSummary summary;
  std::vector<std::pair<std::int64_t, ExtractionResult>> positioned;
  for (auto& part : read) {
    summary.total_processed += part.summary.total_processed;
    summary.successful += part.summary.successful;
    summary.failed += part.summary.failed;
    summary.warnings += part.summary.warnings;
    summary.total_files_extracted += part.summary.total_files_extracted;
    summary.cancelled = summary.cancelled || part.summary.cancelled;
    summary.skipped = summary.skipped || part.summary.skipped;
    summary.processed_count += part.summary.processed_count;
    for (auto& result : part.results) positioned.push_back(std::move(result));
  }
  std::stable_sort(positioned.begin(), positioned.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ExtractionResult> results;
  results.reserve(positioned.size());
  for (auto& [position, result] : positioned) results.push_back(std::move(result));
  return ReportGenerator::generate_summary_report(output_folder, read.front().scan, summary, results);
}

}  // namespace vellumor
