#pragma once
// The web-view platform as the rest of the desktop shell sees it. One backend (GTK + WebKit)
// implements it; tests use fakes. Nothing above this interface touches a toolkit.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellumor::gui {

// The page threw while running a script, or the script engine refused it.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An event of the page's document as a record: {"type": ..., "dataTransfer": {"files": [...]}}.
using DocumentEvent = nlohmann::ordered_json;
using DocumentEventHandler = std::function<void(const DocumentEvent&)>;

class WebWindow {
 public:
  virtual ~WebWindow() = default;

  // Runs the script in the page and returns once the page has run it. Must not be called on the
  // UI thread (it would wait for itself). Throws ScriptError when the page throws.
  virtual void evaluate_js(const std::string& script) = 0;
  // The native folder dialog, modal, single selection, starting in directory (empty: the
  // platform's default). Blocks the calling thread until the user answers; empty when cancelled.
  virtual std::vector<std::string> create_folder_dialog(const std::string& directory) = 0;
  virtual void minimize() = 0;
  virtual void toggle_fullscreen() = 0;
  // Destroying the last window ends the platform's event loop.
  virtual void destroy() = 0;

  // False when this platform cannot reach the page document's events.
  virtual bool has_document_events() const = 0;
  // Every such event of the page's document has its default action prevented and its propagation
  // stopped, and is handed to handler on a thread other than the UI thread; with a debounce, at
  // most one event each debounce_ms reaches the handler. A drop event's files carry name and the
  // platform's full-path property.
  virtual void on_document_event(const std::string& event_type, DocumentEventHandler handler,
                                 int debounce_ms) = 0;
};

using WindowPtr = std::shared_ptr<WebWindow>;

// The script API object as the platform exposes it to the page: each call arrives with the
// method's name and its arguments as a JSON list and answers with JSON. An exception rejects the
// page's promise with its message.
struct ScriptApi {
  std::vector<std::string> method_names;
  std::function<nlohmann::ordered_json(const std::string& method, const nlohmann::ordered_json& arguments)> call;
};

struct WindowOptions {
  std::string title;
  std::string url;  // an http(s) address or the path of a page file
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::string background_colour = "#ffffff";
  ScriptApi api;
};

struct StartOptions {
  // Run once, off the UI thread, once the loop has started and the first window's page has loaded.
  std::function<void()> ready_hook;
  bool debug = false;
  bool private_mode = false;
  std::filesystem::path storage_path;
};

class WebviewPlatform {
 public:
  virtual ~WebviewPlatform() = default;

  virtual WindowPtr create_window(const WindowOptions& options) = 0;
  // Runs the event loop on the calling (main) thread until the last window is destroyed.
  virtual void start(const StartOptions& options) = 0;
  // The open windows in the order they were created.
  virtual std::vector<WindowPtr> windows() = 0;
  // The name of the property that carries a dropped file's full path.
  virtual std::string full_path_property() const = 0;
  // Once the loop has ended: asks the platform's own background work (page calls, document
  // events, the ready hook) to stop and waits up to limit. True when none is left running.
  virtual bool stop_background_work(std::chrono::milliseconds /*limit*/) { return true; }
};

}  // namespace vellumor::gui
