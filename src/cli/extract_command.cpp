#include "cli/extract_command.h"

#include <sys/stat.h>

#include <exception>
#include <system_error>

#include "cli/interrupt_signals.h"
#include "cli/progress_log_sink.h"
#include "cli/progress_display.h"
#include "config.h"
#include "core/log.h"
#include "extractors/registry.h"
#include "run/extraction_manager.h"
#include "run/extraction_worker.h"
#include "run/file_scanner.h"
#include "run/report.h"

namespace vellumor::cli {
namespace {

// The absolute, normal form without a trailing separator, so that "docs/" and "./docs" both
// give "/home/me/docs" and the default output folder becomes its sibling "docs_extracted".
std::filesystem::path normal_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto normal = std::filesystem::absolute(folder, ignored).lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

bool same_place(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored) || a == b;
}

}  // namespace

int run_extract_command(const std::vector<std::string>& arguments, Terminal terminal,
                        const ExtractorFactory& extractors, bool in_workers) {
  const ParsedArguments parsed = parse_extract_arguments(arguments);
  if (parsed.help) {
    terminal.out << extract_help();
    return EXIT_ALL_EXTRACTED;
  }
  if (!parsed.options) {
    terminal.err << extract_usage() << "vellumor-extract: error: " << parsed.error << '\n';
    return EXIT_USAGE;
  }
  const ExtractOptions& options = *parsed.options;
  ProgressDisplay progress(terminal.err, terminal.err_is_terminal, terminal.width);
  log::configure(std::make_shared<ProgressLogSink>(progress),
                 options.verbose ? spdlog::level::info : spdlog::level::warn);
  // The sink refers to this call's display; hand the log back to standard error when leaving.
  struct LogRestore {
    ~LogRestore() { log::to_stderr(spdlog::level::warn); }
  } restore_log;

  const std::filesystem::path folder = normal_folder(options.folder);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    terminal.err << "vellumor-extract: error: folder not found: " << options.folder.string() << '\n';
    return EXIT_USAGE;
  }
  if (!S_ISDIR(info.st_mode)) {
    terminal.err << "vellumor-extract: error: not a folder: " << options.folder.string() << '\n';
    return EXIT_USAGE;
  }
  const std::filesystem::path output =
      options.output ? normal_folder(*options.output)
                     : std::filesystem::path(folder.string() + std::string(config::DEFAULT_OUTPUT_SUFFIX));
  if (same_place(folder, output)) {
    terminal.err << "vellumor-extract: error: the output folder must differ from the input folder\n";
    return EXIT_USAGE;
  }

  FileScanner scanner(folder);
  ScanResults scan_results;
  try {
    scan_results = scanner.scan();
  } catch (const std::exception& error) {
    terminal.err << "vellumor-extract: error: " << error.what() << '\n';
    return EXIT_USAGE;
  }

  const ExtractorOptions extractor_options{.extract_slide_images = options.slide_images};
  ExtractionManager manager(scanner, extractors(extractor_options));
  if (in_workers) manager.use_workers(worker::self_worker_settings(extractor_options, options.jobs));
  InterruptSignals signals([&manager] { manager.skip(); }, [&manager] { manager.cancel(); });

  // Sub-steps show only on a terminal's redrawn line. Elsewhere none is asked for, and the
  // workers spare the run a message for every page.
  ExtractionManager::SubstepCallback on_substep;
  if (terminal.err_is_terminal) on_substep = [&](const std::string& message) { progress.on_substep(message); };
  ExtractionSummary summary;
  try {
    summary = manager.extract_all(
        output, [&](std::int64_t position, std::int64_t total) { progress.on_progress(position, total); },
        [&](const std::filesystem::path& file, std::int64_t position, std::int64_t total) {
          progress.on_file(scanner.get_relative_path(file).string(), position, total);
        },
        on_substep);
  } catch (const std::exception& error) {
    progress.finish();
    terminal.err << "vellumor-extract: error: cannot create output folder " << output.string() << ": "
                 << error.what() << '\n';
    return EXIT_SOME_FAILED;
  }
  progress.finish();

  if (summary.cancelled && !summary.skipped) {
    terminal.out << "Extraction cancelled: " << summary.processed_count << " of " << summary.total_processed
                 << " documents processed, no report written\n";
    return EXIT_CANCELLED;
  }

  terminal.out << "Extraction complete: " << summary.successful << " successful, " << summary.failed << " failed, "
               << summary.warnings << " with warnings, " << summary.total_files_extracted << " files extracted\n";
  if (summary.skipped) {
    terminal.out << "Skipped: " << summary.total_processed - summary.processed_count << " of "
                 << summary.total_processed << " documents were not processed\n";
  }
  try {
    const auto report = ReportGenerator::generate_summary_report(output, scan_results, summary, manager.results);
    terminal.out << "Report: " << report.string() << '\n';
  } catch (const std::exception& error) {
    terminal.err << "vellumor-extract: error: cannot write the report: " << error.what() << '\n';
    return EXIT_SOME_FAILED;
  }
  return (summary.failed == 0 && !summary.skipped) ? EXIT_ALL_EXTRACTED : EXIT_SOME_FAILED;
}

}  // namespace vellumor::cli
