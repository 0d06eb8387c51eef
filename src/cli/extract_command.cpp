/*
 * Takes one command line from arguments to exit status. Help, version, bad usage and a merge of
 * report parts return before a run is built; everything else goes through one ExtractionRun. While
 * it runs, its events feed a ProgressDisplay on the error stream, which the log shares through a
 * sink, and the signal listener calls skip or cancel on the run. The summary and the report's path
 * go to the output stream, errors and hints to the error stream. The order in which the display,
 * log guard, run and signals are declared matters, because they are destroyed in reverse.
 */
#include "cli/extract_command.h"

#include <exception>

#include "cli/interrupt_signals.h"
#include "cli/not_read_line.h"
#include "cli/progress_log_sink.h"
#include "cli/progress_display.h"
#include "core/line_text.h"
#include "core/log.h"
#include "run/extraction_run.h"
#include "run/report_parts.h"

namespace vellumor::cli {
namespace {

// A path, a name or a message as the command prints it on a line of its own: with its control
// characters escaped, so that it can neither add a line nor send the terminal a sequence.
std::string shown(std::string_view text) { return text::line_safe(text); }

// A folder that is not there is bad usage (2), while a merge that throws is a failure of the work
// itself (1), so a script can tell the two apart.
int merge_reports(const std::filesystem::path& output_folder, Terminal& terminal) {
  std::error_code error;
  // The overload taking an error code returns false when the path cannot be examined, so that case
  // ends in the same message instead of an exception outside the try block.
  if (!std::filesystem::is_directory(output_folder, error)) {
    terminal.err << "vellumor-extract: error: folder not found: " << shown(output_folder.string()) << '\n';
    return EXIT_USAGE;
  }
  try {
    terminal.out << "Report: " << shown(merge_report_parts(normal_folder(output_folder)).string()) << '\n';
  } catch (const std::exception& failure) {
    terminal.err << "vellumor-extract: error: " << shown(failure.what()) << '\n';
    return EXIT_SOME_FAILED;
  }
  return EXIT_ALL_EXTRACTED;
}

}  // namespace

int run_extract_command(const std::vector<std::string>& arguments, Terminal terminal,
                        const ExtractorFactory& extractors, bool in_workers) {
  const ParsedArguments parsed = parse_extract_arguments(arguments);
  if (parsed.help) {
    terminal.out << extract_help();
    return EXIT_ALL_EXTRACTED;
  }
  if (parsed.version) {
    terminal.out << extract_version();
    return EXIT_ALL_EXTRACTED;
  }
  // Checked after help and version because those also leave options empty; only here does an empty
  // value mean that error holds a message.
  if (!parsed.options) {
    terminal.err << extract_usage() << "vellumor-extract: error: " << shown(parsed.error) << '\n';
    return EXIT_USAGE;
  }
  const ExtractOptions& options = *parsed.options;
  if (options.merge_reports) return merge_reports(*options.merge_reports, terminal);
  // Declared before the log guard, the run and the signals, so it is destroyed after them: a
  // message logged while the run is torn down still finds a live display behind the sink.
  ProgressDisplay progress(terminal.err, terminal.err_is_terminal, terminal.width);
  log::configure(std::make_shared<ProgressLogSink>(progress),
                 options.verbose ? spdlog::level::info : spdlog::level::warn);
  // The sink refers to this call's display; hand the log back to standard error when leaving.
  struct LogRestore {
    ~LogRestore() { log::to_stderr(spdlog::level::warn); }
  } restore_log;

  // With in_workers an empty factory is passed and the extractors argument goes unused. The run
  // has to be declared before the signals, whose callbacks refer to it: their destructor joins the
  // listener thread first, so no callback can reach a destroyed run.
  ExtractionRun run(options.request, in_workers ? ExtractorFactory() : extractors);
  // Installed before the run begins: a Ctrl-C during the scan is kept for the run.
  InterruptSignals signals([&run] { run.skip(); }, [&run] { run.cancel(); });

  RunEvents events;
  events.started = [&](std::int64_t position, std::int64_t total, const std::filesystem::path& relative_path) {
    progress.on_file(relative_path.string(), position, total);
  };
  // Sub-steps show only on a terminal's redrawn line. Elsewhere none is asked for, and the
  // workers spare the run a message for every page.
  if (terminal.err_is_terminal) {
    events.substep = [&](std::int64_t position, const std::string& message) { progress.on_substep(position, message); };
  }
  events.ended = [&](const RunProgress& done) { progress.on_progress(done.position, done.total); };

  RunOutcome outcome;
  try {
    outcome = run.run(events);
  } catch (const RunError& error) {
    // Clears the redrawn line first; otherwise the message would start in the middle of the
    // progress bar.
    progress.finish();
    terminal.err << "vellumor-extract: error: " << shown(error.what()) << '\n';
    // A refused request counts as bad usage (2); an error from a later stage means the work could
    // not finish (1).
    return error.stage == RunError::Stage::request ? EXIT_USAGE : EXIT_SOME_FAILED;
  } catch (const std::exception& error) {
    progress.finish();
    terminal.err << "vellumor-extract: error: " << shown(error.what()) << '\n';
    return EXIT_SOME_FAILED;
  }
  progress.finish();

  const ExtractionSummary& summary = outcome.summary;
  // Tested before the report is looked at, since a cancelled run writes none and would otherwise
  // be announced as a report that could not be written.
  if (outcome.cancelled()) {
    terminal.out << "Extraction cancelled: " << summary.processed_count << " of " << summary.total_processed
                 << " documents processed, no report written\n";
    return EXIT_CANCELLED;
  }

  terminal.out << "Extraction complete: " << summary.successful << " successful, " << summary.failed << " failed, "
               << summary.warnings << " with warnings, " << summary.total_files_extracted << " files extracted\n";
  if (options.request.incremental) {
    terminal.out << "Unchanged since an earlier run: " << outcome.documents_kept << " documents, not read again\n";
    if (outcome.documents_removed > 0) {
      terminal.out << "Removed the files of " << outcome.documents_removed
                   << (outcome.documents_removed == 1 ? " document" : " documents") << " gone from the folder\n";
    }
  }
  // The difference is what the skip left undone: with 10 documents in total and 7 processed, it
  // prints "3 of 10".
  if (summary.skipped) {
    terminal.out << "Skipped: " << summary.total_processed - summary.processed_count << " of "
                 << summary.total_processed << " documents were not processed\n";
  }
  if (const std::string not_read = not_read_line(outcome.scan.other_files, options.request.formats); !not_read.empty()) {
    terminal.err << shown(not_read) << '\n';
  }
  if (const std::string scanned = scanned_pages_line(outcome.results); !scanned.empty()) terminal.err << scanned << '\n';
  // The summary is already printed by now, so the counts are known even when the report is lost.
  // The status is 1 even if no document failed.
  if (!outcome.report) {
    terminal.err << "vellumor-extract: error: cannot write the report: " << shown(outcome.report_error) << '\n';
    return EXIT_SOME_FAILED;
  }
  // A shard leaves only its part of the report, so the hint spells out the merge command with the
  // output folder that merge_reports expects.
  if (options.request.shard) {
    terminal.out << "Report part: " << shown(outcome.report->string()) << '\n';
    terminal.err << "Once every shard has run: vellumor-extract --merge-reports "
                 << shown(outcome.output_folder.string()) << '\n';
  } else {
    terminal.out << "Report: " << shown(outcome.report->string()) << '\n';
  }
  // Documents with warnings and files that were not read leave the status at 0; one failed
  // document or a skip makes it 1.
  return (summary.failed == 0 && !summary.skipped) ? EXIT_ALL_EXTRACTED : EXIT_SOME_FAILED;
}

}  // namespace vellumor::cli
