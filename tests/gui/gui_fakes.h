/*
 * Lets window code run in a test with no web view behind it. The platform hands out a window and
 * calls the ready hook straight from start, so control comes back to the test at once. The window
 * records what it was asked to do, and each failure string that is not empty makes its call throw.
 * One mutex covers the scripts and the dialog data, since a run may evaluate scripts while the
 * test reads them.
 */
#pragma once
// Fakes of the web-view platform and a log capture for the window unit's tests.

#include <spdlog/sinks/ostream_sink.h>

#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "gui/web_window.h"

namespace vellumor::gui::testing {

// Routes every logger into a string for the life of the object.
class LogCapture {
 public:
  LogCapture() { log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_), spdlog::level::info); }
  // The sink writes into stream_, so logging has to be moved elsewhere before that member is
  // destroyed. The destructor body runs ahead of the members' own destruction.
  ~LogCapture() { log::to_stderr(spdlog::level::info); }
  std::string text() const { return stream_.str(); }
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

 private:
  std::ostringstream stream_;
};

class FakeWindow : public WebWindow {
 public:
  struct Registration {
    std::string event_type;
    int debounce_ms;
  };

  void evaluate_js(const std::string& script) override {
    std::lock_guard lock(mutex);
    // Recorded before the failure checks, so a script that throws still shows up in evaluated().
    scripts.push_back(script);
    if (!evaluation_failure.empty()) throw ScriptError(evaluation_failure);
    if (!other_failure.empty()) throw std::runtime_error(other_failure);
  }
  std::vector<std::string> create_folder_dialog(const std::string& directory) override {
    std::lock_guard lock(mutex);
    dialog_directories.push_back(directory);
    // With no answer queued the dialog returns an empty list; otherwise each call uses up one
    // answer.
    if (dialog_answers.empty()) return {};
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
  }
  void minimize() override { ++minimized; }
  void toggle_fullscreen() override { ++fullscreen_toggles; }
  void destroy() override { ++destroyed; }
  bool has_document_events() const override { return document_events; }
  void on_document_event(const std::string& event_type, DocumentEventHandler handler, int debounce_ms) override {
    if (!registration_failure.empty()) throw std::runtime_error(registration_failure);
    registrations.push_back({event_type, debounce_ms});
    handlers.push_back(std::move(handler));
  }

  // Returns a copy made under the lock, so the caller can walk through it while more scripts
  // arrive.
  std::vector<std::string> evaluated() {
    std::lock_guard lock(mutex);
    return scripts;
  }

  std::mutex mutex;
  std::vector<std::string> scripts;
  std::string evaluation_failure;
  std::string other_failure;
  std::deque<std::vector<std::string>> dialog_answers;
  std::vector<std::string> dialog_directories;
  std::atomic<int> minimized{0};
  std::atomic<int> fullscreen_toggles{0};
  std::atomic<int> destroyed{0};
  bool document_events = true;
  std::string registration_failure;
  std::vector<Registration> registrations;
  std::vector<DocumentEventHandler> handlers;
};

class FakePlatform : public WebviewPlatform {
 public:
  WindowPtr create_window(const WindowOptions& window_options) override {
    options = window_options;
    window = std::make_shared<FakeWindow>();
    return window;
  }
  void start(const StartOptions& start) override {
    // Kept before the failure is thrown, so the options can be examined after a failed start too.
    started = start;
    if (!start_failure.empty()) throw std::runtime_error(start_failure);
    if (start.ready_hook) start.ready_hook();
  }
  std::vector<WindowPtr> windows() override {
    if (window) return {window};
    return {};
  }
  std::string full_path_property() const override { return "fullPath"; }

  WindowOptions options;
  StartOptions started;
  std::shared_ptr<FakeWindow> window;
  std::string start_failure;
};

}  // namespace vellumor::gui::testing
