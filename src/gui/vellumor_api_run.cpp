// The extraction run behind the window: started by the page, carried out on a job of the API's
// own through the one run façade, reported through page calls made on a thread of their own,
// stopped by the page or by the window's end.
#include <algorithm>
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
constexpr const char* kNoFinishedRun =
    "There is no finished extraction to read again. Run the folder first, then read its scanned pages with OCR.";
constexpr const char* kNothingScanned =
    "None of these documents had scanned pages in the last extraction, so there is nothing to read with OCR.";

}  // namespace

void VellumorAPI::start_extraction(bool extract_pptx_images, const std::optional<std::string>& output_folder_path,
                                   const Record& options) {
  take_choices(options);
  _start_run([&]() -> std::variant<RunPlan, std::string> {
    if (!state_->input_folder || !state_->scanner) return std::string("No folder selected");
    state_->extract_pptx_images = extract_pptx_images;
    state_->output_folder = output_folder_path && !output_folder_path->empty()
                                ? *output_folder_path
                                : *state_->input_folder + std::string(config::DEFAULT_OUTPUT_SUFFIX);
    RunPlan plan;
    plan.request = state_->choices;
    plan.request.folder = *state_->input_folder;
    plan.request.output_folder = *state_->output_folder;
    plan.request.slide_images = extract_pptx_images;
    plan.scanner = state_->scanner;
    return plan;
  });
}

void VellumorAPI::run_again_with_ocr(const std::vector<std::string>& paths) {
  _start_run([&]() -> std::variant<RunPlan, std::string> {
    if (!state_->last_run) return std::string(kNoFinishedRun);
    // Only documents whose pages looked scanned: the page's list is a request, not a licence to
    // read anything it names.
    std::vector<std::filesystem::path> chosen;
    for (const auto& result : state_->last_run->results) {
      const bool asked = std::any_of(paths.begin(), paths.end(),
                                     [&](const std::string& path) { return result.source_file == path; });
      if (asked && result.scanned_pages > 0) chosen.push_back(result.source_file);
    }
    if (chosen.empty()) return std::string(kNothingScanned);
    // The folder the page shows may have changed since (a folder dropped during the run), so the
    // run is the last one's in everything but OCR and the documents; the switch stays as it is.
    RunPlan plan;
    plan.request = state_->last_run->request;
    plan.request.ocr = true;
    plan.request.only_documents = std::move(chosen);
    plan.scanner = state_->last_run->scanner;
    plan.carried = state_->last_run->results;
    state_->output_folder = plan.request.output_folder.string();
    return plan;
  });
}

void VellumorAPI::_start_run(const RunPlanner& plan) {
  std::shared_ptr<ExtractionRun> run;
  RunRequest request;
  std::shared_ptr<FileScanner> scanner;
  std::optional<std::string> refusal;
  bool busy = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->run_active) {
      busy = true;
    } else if (auto planned = plan(); auto* why_not = std::get_if<std::string>(&planned)) {
      refusal = std::move(*why_not);
    } else {
      RunPlan& chosen = std::get<RunPlan>(planned);
      request = chosen.request;
      scanner = std::move(chosen.scanner);
      run = std::make_shared<ExtractionRun>(std::move(chosen.request), make_run_extractors);
      if (!chosen.carried.empty()) run->carry_results(std::move(chosen.carried));
      // Published before the run begins: a cancel or skip from now on reaches it.
      state_->run = run;
      state_->run_active = true;
    }
  }
  if (busy) {
    logger()->warn("Extraction already running - second start refused");
    _call_js("showError", kRunAlreadyActive);
    return;
  }
  if (refusal) {
    _call_js("showError", *refusal);
    return;
  }
  const bool started =
      jobs_.start("Extraction", [this, run, scanner, request = std::move(request)](std::stop_token stop) mutable {
        auto results = _run_extraction(*run, scanner, stop);
        std::lock_guard lock(state_->mutex);
        if (results) {
          state_->last_run = State::FinishedRun{std::move(request), scanner, std::move(*results)};
        } else {
          state_->last_run.reset();
        }
        state_->run_active = false;
      });
  if (!started) {
    std::lock_guard lock(state_->mutex);
    state_->run_active = false;
  }
}

std::optional<std::vector<ExtractionResult>> VellumorAPI::_run_extraction(ExtractionRun& run,
                                                                           const std::shared_ptr<FileScanner>& scanner,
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
    RunOutcome outcome = run.run(events, scanner);
    if (outcome.cancelled()) {
      page.post("showCancelled", {});
    } else if (!outcome.report) {
      logger()->error("Extraction failed: " + outcome.report_error);
      page.post("showError", {page_argument(outcome.report_error)});
    } else {
      const EarlierResults earlier{outcome.documents_kept, outcome.documents_removed, outcome.removal_refused};
      page.post("showComplete", {page_argument(results_object(outcome.summary, outcome.results, earlier))});
      return std::move(outcome.results);
    }
  } catch (const std::exception& error) {
    logger()->error(std::string("Extraction failed: ") + error.what());
    page.post("showError", {page_argument(std::string(error.what()))});
  }
  return std::nullopt;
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
