/*
 * Lays out a run's results as one plain text report and writes it into the output folder. render
 * builds the text from its arguments alone, while generate_summary_report supplies the current
 * time, picks the path, writes the file and logs the outcome. Text reaches the report through
 * Lines, which escapes each line as it is added, so the formatting helpers can join names and
 * messages without escaping them first. The results are split into successful and failed ones,
 * each group keeping the order it was given in.
 */
#include "run/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "core/line_text.h"
#include "core/log.h"
#include "core/text_file.h"
#include "core/unicode_text.h"

namespace vellumor {
namespace {

const std::string DOUBLE_RULE(80, '=');
const std::string SINGLE_RULE(80, '-');

// The text takes 19 characters and a terminator, which the buffer holds. localtime_r fills the
// local struct instead of the shared one localtime uses, so concurrent calls do not disturb each
// other.
std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

// Every line goes through add, which escapes what it is handed: a line holds names, messages and
// (in a merged report) fields of a file from elsewhere, and a line feed in any of them would
// write a report line of its own.
class Lines {
 public:
  void add(std::string_view line) {
    text_ += text::line_safe(line);
    text_ += '\n';
  }
  void blank() { text_ += '\n'; }
  // Moves the text out, so it has to be the last call made on a Lines object.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string file_name(const std::filesystem::path& path) {
  return std::string(text::final_component(path.native()));
}

void add_successful(Lines& out, const ExtractionResult& result) {
  out.blank();
  out.add("\u2713 " + file_name(result.source_file));
  out.add("  Files extracted: " + std::to_string(result.extracted_files.size()));
  if (!result.metadata.empty()) {
    out.add("  Metadata:");
    for (const auto& [key, value] : result.metadata) {
      out.add("    " + key + ": " + ReportGenerator::format_metadata_value(value));
    }
  }
  if (!result.warnings.empty()) {
    out.add("  Warnings:");
    for (const auto& warning : result.warnings) out.add("    - " + warning);
  }
}

// Lists errors only: the warnings and metadata of a failed result are not shown with it.
void add_failed(Lines& out, const ExtractionResult& result) {
  out.blank();
  out.add("\u2717 " + file_name(result.source_file));
  if (!result.errors.empty()) {
    out.add("  Errors:");
    for (const auto& error : result.errors) out.add("    - " + error);
  }
}

}  // namespace

// Divides by 1024 until the value drops below it, one unit per step: 1536 fails the B test,
// becomes 1.5 and prints as "1.50 KB". What is left after four divisions is shown in TB, however
// large it is.
std::string ReportGenerator::_format_size(std::uint64_t size_bytes) {
  auto value = static_cast<double>(size_bytes);
  char buffer[64];
  for (const char* unit : {"B", "KB", "MB", "GB"}) {
    if (value < 1024.0) {
      std::snprintf(buffer, sizeof buffer, "%.2f %s", value, unit);
      return buffer;
    }
    value /= 1024.0;
  }
  std::snprintf(buffer, sizeof buffer, "%.2f TB", value);
  return buffer;
}

std::string ReportGenerator::format_metadata_value(const MetadataValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  // Anything but an integer is taken to be a list of strings; std::get would throw
  // std::bad_variant_access for another alternative. An empty list gives "[]".
  const auto& items = std::get<std::vector<std::string>>(value);
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += text::quoted_literal(items[i]);
  }
  return out + "]";
}

std::string ReportGenerator::render(const std::filesystem::path& output_dir, const ScanResults& scan,
                                    const ExtractionSummary& summary, const std::vector<ExtractionResult>& results,
                                    const std::string& generated_at) {
  Lines out;
  out.add(DOUBLE_RULE);
  out.add("DATA EXTRACTION REPORT");
  out.add(DOUBLE_RULE);
  out.add("Generated: " + generated_at);
  out.add("Output Directory: " + output_dir.string());
  out.add(DOUBLE_RULE);
  out.blank();

  out.add("SCAN SUMMARY");
  out.add(SINGLE_RULE);
  out.add("Files scanned: " + std::to_string(scan.supported_count));
  out.add("Total size: " + _format_size(scan.total_size));
  out.blank();
  out.add("File types found:");
  for (const auto& [extension, count] : scan.file_types) {
    out.add("  " + extension + ": " + std::to_string(count) + " files");
  }
  out.blank();

  out.add("EXTRACTION SUMMARY");
  out.add(SINGLE_RULE);
  out.add("Files processed: " + std::to_string(summary.total_processed));
  out.add("Successful: " + std::to_string(summary.successful));
  out.add("Failed: " + std::to_string(summary.failed));
  out.add("Warnings: " + std::to_string(summary.warnings));
  out.add("Total files extracted: " + std::to_string(summary.total_files_extracted));
  if (summary.cancelled) {
    out.blank();
    out.add("\u26a0 EXTRACTION WAS CANCELLED BY USER");
  }
  out.blank();

  if (!results.empty()) {
    out.add("DETAILED RESULTS");
    out.add(SINGLE_RULE);
    out.blank();
    // The headings count the results handed in, not the summary, so the two can differ: a summary
    // with 3 failed and a list with 2 failed results prints "Failed: 3" and further down "FAILED
    // EXTRACTIONS (2)".
    const auto successful = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.success; });
    const auto failed = static_cast<std::ptrdiff_t>(results.size()) - successful;
    if (successful > 0) {
      out.add("SUCCESSFUL EXTRACTIONS (" + std::to_string(successful) + ")");
      out.add(SINGLE_RULE);
      for (const auto& result : results) {
        if (result.success) add_successful(out, result);
      }
      out.blank();
    }
    if (failed > 0) {
      out.blank();
      out.add("FAILED EXTRACTIONS (" + std::to_string(failed) + ")");
      out.add(SINGLE_RULE);
      for (const auto& result : results) {
        if (!result.success) add_failed(out, result);
      }
      out.blank();
    }
  }

  out.add(DOUBLE_RULE);
  out.add("END OF REPORT");
  out.add(DOUBLE_RULE);
  return out.take();
}

std::filesystem::path ReportGenerator::generate_summary_report(const std::filesystem::path& output_dir,
                                                               const ScanResults& scan_results,
                                                               const ExtractionSummary& extraction_summary,
                                                               const std::vector<ExtractionResult>& extraction_results) {
  auto logger = log::get("utils.report");
  // The name must stay the one is_the_runs_own in output_removal.cpp compares with, or
  // OutputRemoval would no longer refuse to delete the report.
  const auto path = output_dir / "EXTRACTION_REPORT.txt";
  try {
    write_text_file(path, render(output_dir, scan_results, extraction_summary, extraction_results, local_time_now()));
  } catch (const std::exception& error) {
    logger->error(std::string("Failed to generate report: ") + error.what());
    throw;
  }
  // The report is already written here, so a path that cannot be made absolute must not turn into
  // an exception; the log line then shows an empty path.
  std::error_code ignored;
  logger->info("Report generated: " + std::filesystem::absolute(path, ignored).string());
  return path;
}

}  // namespace vellumor
