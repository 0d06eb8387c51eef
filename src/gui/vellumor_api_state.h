#pragma once
// The state fields of the script API object, shared by the files that implement its methods.
// One mutex guards them all; nobody holds it while calling out.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gui/vellumor_api.h"
#include "run/extraction_manager.h"

namespace vellumor::gui {

// One extraction run: the manager and the scanner its file list comes from.
struct VellumorAPI::Run {
  std::shared_ptr<FileScanner> scanner;
  std::string output_folder;
  bool extract_pptx_images = false;
  std::unique_ptr<ExtractionManager> manager;  // set once the run has built it
  mutable std::mutex mutex;

  ExtractionManager* current_manager() const {
    std::lock_guard lock(mutex);
    return manager.get();
  }
};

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
  // The current or last run: its manager stays reachable for cancel and skip until the next run.
  std::shared_ptr<Run> extraction_manager;
  bool run_active = false;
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
      } catch (...) {
        // The stored window field is the answer when the list cannot be read.
      }
    }
    std::lock_guard lock(mutex);
    return window;
  }
};

}  // namespace vellumor::gui
