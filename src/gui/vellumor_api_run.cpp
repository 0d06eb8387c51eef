// The extraction run behind the window: started by the page, carried out on a job of the API's
// own, reported through page calls, stopped by the page or by the window's end.
#include <filesystem>

#include "config.h"
#include "core/log.h"
#include "gui/results_object.h"
#include "gui/vellumor_api.h"
#include "gui/vellumor_api_state.h"
#include "run/extraction_worker.h"
#include "run/report.h"

namespace vellumor::gui {
namespace {

log::Logger logger() { return log::get("gui.vellumor_api"); }

constexpr const char* kRunAlreadyActive =
    "An extraction is already running. Wait for it to finish, or cancel it, before starting another.";

}  // namespace

void VellumorAPI::start_extraction(bool extract_pptx_images, const std::optional<std::string>& output_folder_path) {
  auto run = std::make_shared<Run>();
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
      run->scanner = state_->scanner;
      run->output_folder = *state_->output_folder;
      run->extract_pptx_images = extract_pptx_images;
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
  const bool started = jobs_.start("Extraction", [this, run](std::stop_token stop) {
    _run_extraction(run, stop);
    std::lock_guard lock(state_->mutex);
    state_->run_active = false;
  });
  if (!started) {
    std::lock_guard lock(state_->mutex);
    state_->run_active = false;
  }
}

void VellumorAPI::_run_extraction(const std::shared_ptr<Run>& run, std::stop_token stop) {
  // The window's end asks every job to stop; for a run that means a cancel.
  const std::stop_callback cancel_on_close(stop, [run] {
    if (ExtractionManager* manager = run->current_manager()) manager->cancel();
  });
  try {
    const std::filesystem::path output_folder(run->output_folder);
    std::filesystem::create_directories(output_folder);
    ExtractorOptions options;
    options.extract_slide_images = run->extract_pptx_images;
    auto extractors = make_run_extractors ? make_run_extractors(options) : make_extractors(options);
    {
      std::lock_guard lock(run->mutex);
      run->manager = std::make_unique<ExtractionManager>(*run->scanner, std::move(extractors));
      // Stand-in extractors live in this process only; the product's list runs in workers.
      if (!make_run_extractors) run->manager->use_workers(worker::self_worker_settings(options));
    }
    {
      std::lock_guard lock(state_->mutex);
      state_->extraction_manager = run;
    }
    // A stop that came before the manager existed still counts.
    if (stop.stop_requested()) run->manager->cancel();
    ExtractionManager& manager = *run->manager;

    const ExtractionSummary summary = manager.extract_all(
        output_folder, [this](std::int64_t current, std::int64_t total) { _call_js("updateProgress", current, total); },
        [this](const std::filesystem::path& file, std::int64_t, std::int64_t) {
          _call_js("updateCurrentFile", file.filename().string());
        },
        [this](const std::string& message) { _call_js("updateSubStep", message); });

    if (summary.cancelled && !summary.skipped) {
      _call_js("showCancelled");
      return;
    }
    const FileScanner& scanner = *run->scanner;
    ScanResults scan_results;
    scan_results.supported_count = static_cast<std::int64_t>(scanner.supported_files.size());
    scan_results.unsupported_count = static_cast<std::int64_t>(scanner.unsupported_files.size());
    scan_results.total_size = scanner.total_size;
    scan_results.supported_files = scanner.supported_files;
    scan_results.file_types = scanner._count_file_types();
    ReportGenerator::generate_summary_report(output_folder, scan_results, summary, manager.results);
    _call_js("showComplete", results_object(summary, manager.results));
  } catch (const std::exception& error) {
    logger()->error(std::string("Extraction failed: ") + error.what());
    _call_js("showError", std::string(error.what()));
  }
}

void VellumorAPI::cancel_extraction() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(state_->mutex);
    run = state_->extraction_manager;
  }
  ExtractionManager* manager = run ? run->current_manager() : nullptr;
  if (manager == nullptr) return;
  manager->cancel();
  logger()->info("Extraction cancellation requested");
}

void VellumorAPI::skip_extraction() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(state_->mutex);
    run = state_->extraction_manager;
  }
  ExtractionManager* manager = run ? run->current_manager() : nullptr;
  if (manager == nullptr) return;
  manager->skip();
  logger()->info("Extraction skip requested - will show summary with current progress");
}

bool VellumorAPI::extraction_running() const {
  std::lock_guard lock(state_->mutex);
  return state_->run_active;
}

}  // namespace vellumor::gui
