#pragma once
// The state fields of the script API object, shared by the files that implement its methods.
// One mutex guards them all; nobody holds it while calling out.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"

#include "gui/vellumor_api.h"
#include "run/extraction_run.h"

namespace vellumor::gui {

struct VellumorAPI::State {
  mutable std::mutex mutex;
  std::string os_name;
  WindowList window_list;
  WindowPtr window;
  std::optional<int> window_id;
  std::optional<std::string> input_folder;
  std::optional<std::string> output_folder;
  std::shared_ptr<FileScanner> scanner;
  bool extract_pptx_images = false;
  // The run choices of the page's last options record (none from a page that sends none): the
  // folder is scanned and the run started by them, a dropped folder too.
  RunRequest choices;
  // The current or last run, reachable for cancel and skip from the moment it is asked for (a
  // stop that comes before it has begun is kept) until the next run.
  std::shared_ptr<ExtractionRun> run;
  bool run_active = false;
  // The last run that ended with its report, for run_again_with_ocr: what it was asked, the scan
  // it read, and its results, which a run of some of its documents carries for the rest. None
  // after a run that was cancelled or failed, whose results no report holds.
  struct FinishedRun {
    RunRequest request;
    std::shared_ptr<FileScanner> scanner;
    std::vector<ExtractionResult> results;
  };
  std::optional<FinishedRun> last_run;
  // Set once the window has gone: no page call may be made after that.
  bool closing = false;

  WindowPtr find_window() const {
    std::optional<int> position;
    WindowList list;
    {
      std::lock_guard lock(mutex);
      position = window_id;
      list = window_list;
    }
    if (os_name == "Windows" && position && list) {
      try {
        const std::vector<WindowPtr> windows = list();
        if (*position >= 0 && static_cast<std::size_t>(*position) < windows.size()) return windows[*position];
      } catch (const std::exception& error) {
        // The stored window field is the answer when the list cannot be read.
        log::get("gui.vellumor_api")->warn(std::string("Cannot read the list of windows: ") + error.what());
      } catch (...) {
        log::get("gui.vellumor_api")->warn("Cannot read the list of windows: unknown error");
      }
    }
    std::lock_guard lock(mutex);
    return window;
  }
};

}  // namespace vellumor::gui
