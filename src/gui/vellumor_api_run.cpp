// The extraction run behind the window: started by the page, carried out on a job of the API's
// own through the one run façade, reported through page calls made on a thread of their own,
// stopped by the page or by the window's end.
#include <filesystem>

#include "config.h"
#include "core/log.h"
#include "gui/page_call_queue.h"
#include "gui/results_object.h"
#include "gui/vellumor_api.h"
#include "gui/vellumor_api_state.h"

namespace vellumor::gui {
namespace {

log::Logger logger() { return log::get("gui.vellumor_api"); }

constexpr const char* kRunAlreadyActive =
    "An extraction is already running. Wait for it to finish, or cancel it, before starting another.";

}  // namespace

void VellumorAPI::start_extraction(bool extract_pptx_images, const std::optional<std::string>& output_folder_path,
                                   const Record& options) {
  take_choices(options);
  std::shared_ptr<ExtractionRun> run;
  std::shared_ptr<FileScanner> scanner;
  bool refused = false;
  bool no_folder = false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->input_folder || !state_->scanner) {
      no_folder = true;
    } else if (state_->run_active) {
      refused = true;
    } else {
      state_->extract_pptx_images = extract_pptx_images;
      state_->output_folder = output_folder_path && !output_folder_path->empty()
                                  ? *output_folder_path
                                  : *state_->input_folder + std::string(config::DEFAULT_OUTPUT_SUFFIX);
      RunRequest request = state_->choices;
      request.folder = *state_->input_folder;
      request.output_folder = *state_->output_folder;
      request.slide_images = extract_pptx_images;
      run = std::make_shared<ExtractionRun>(std::move(request), make_run_extractors);
      scanner = state_->scanner;
      // Published before the run begins: a cancel or skip from now on reaches it.
      state_->run = run;
      state_->run_active = true;
    }
  }
  if (no_folder) {
    _call_js("showError", "No folder selected");
    return;
  }
  if (refused) {
    // Two runs must never write into one output folder at the same time.
    logger()->warn("Extraction already running - second start refused");
    _call_js("showError", kRunAlreadyActive);
    return;
  }
  const bool started = jobs_.start("Extraction", [this, run, scanner](std::stop_token stop) {
    _run_extraction(*run, scanner, stop);
    std::lock_guard lock(state_->mutex);
    state_->run_active = false;
  });
  if (!started) {
    std::lock_guard lock(state_->mutex);
    state_->run_active = false;
  }
}

void VellumorAPI::_run_extraction(ExtractionRun& run, const std::shared_ptr<FileScanner>& scanner,
                                  std::stop_token stop) {
  // The window's end asks every job to stop; for a run that means a cancel.
  const std::stop_callback cancel_on_close(stop, [&run] { run.cancel(); });
  // Its destructor makes the calls still queued: the job ends once the page has heard everything.
  PageCallQueue page([this](const std::vector<PageCall>& calls) { _call_js_batch(calls); });

  RunEvents events;
  events.started = [&](std::int64_t position, std::int64_t, const std::filesystem::path& relative_path) {
    page.post("updateCurrentFile", {page_argument(relative_path.filename().string()), page_argument(position)});
  };
  events.substep = [&](std::int64_t position, const std::string& message) {
    page.post("updateSubStep", {page_argument(message), page_argument(position)}, position);
  };
  events.ended = [&](const RunProgress& progress) {
    page.post("updateProgress", {page_argument(progress.position), page_argument(progress.total),
                                 page_argument(progress.done_bytes), page_argument(progress.total_bytes)});
  };
  try {
    const RunOutcome outcome = run.run(events, scanner);
    if (outcome.cancelled()) {
      page.post("showCancelled", {});
    } else if (!outcome.report) {
      logger()->error("Extraction failed: " + outcome.report_error);
      page.post("showError", {page_argument(outcome.report_error)});
    } else {
      page.post("showComplete", {page_argument(results_object(outcome.summary, outcome.results))});
    }
  } catch (const std::exception& error) {
    logger()->error(std::string("Extraction failed: ") + error.what());
    page.post("showError", {page_argument(std::string(error.what()))});
  }
}

void VellumorAPI::cancel_extraction() {
  std::shared_ptr<ExtractionRun> run;
  {
    std::lock_guard lock(state_->mutex);
    run = state_->run;
  }
  if (!run) return;
  run->cancel();
  logger()->info("Extraction cancellation requested");
}

void VellumorAPI::skip_extraction() {
  std::shared_ptr<ExtractionRun> run;
  {
    std::lock_guard lock(state_->mutex);
    run = state_->run;
  }
  if (!run) return;
  run->skip();
  logger()->info("Extraction skip requested - will show summary with current progress");
}

bool VellumorAPI::extraction_running() const {
  std::lock_guard lock(state_->mutex);
  return state_->run_active;
}

}  // namespace vellumor::gui
