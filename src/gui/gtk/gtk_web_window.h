#pragma once
// One application window: a GTK top-level window holding a WebKit web view.

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/gtk/gobject_ptr.h"
#include "gui/gtk/gtk_platform.h"
#include "gui/job_runner.h"
#include "gui/web_window.h"

namespace vellumor::gui::gtk {

inline constexpr const char* FULL_PATH_PROPERTY = "fullPath";

class GtkWebWindow final : public WebWindow {
 public:
  // Page calls and document events run as jobs of the platform's runner, which outlives them.
  GtkWebWindow(WindowOptions options, GtkTestOptions test_options, JobRunner& jobs,
               std::function<void(GtkWebWindow*)> on_destroyed);
  GtkWebWindow(const GtkWebWindow&) = delete;
  GtkWebWindow& operator=(const GtkWebWindow&) = delete;

  // Creates the widgets and starts loading the page; UI thread, once the loop's context exists.
  void build(WebKitWebContext* context, bool debug);

  void evaluate_js(const std::string& script) override;
  std::vector<std::string> create_folder_dialog(const std::string& directory) override;
  void minimize() override;
  void toggle_fullscreen() override;
  void destroy() override;
  bool has_document_events() const override { return true; }
  void on_document_event(const std::string& event_type, DocumentEventHandler handler, int debounce_ms) override;
  // Runs action on the UI thread when the first page load has finished (failed loads finish
  // too), or at once when it has. UI thread.
  void after_first_load(std::function<void()> action);

 private:
  struct Subscription {
    std::string event_type;
    DocumentEventHandler handler;
    int debounce_ms = 0;
  };

  static void handle_destroy(GtkWidget* widget, gpointer self);
  static gboolean handle_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void handle_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                               guint info, guint time, gpointer self);
  static void handle_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean handle_api_message(WebKitUserContentManager* manager, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self);
  static void handle_document_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                                      gpointer self);
  static gboolean handle_test_message(WebKitUserContentManager* manager, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);

  nlohmann::ordered_json observed_state() const;
  void relay_document_event(const std::string& message);
  void apply_subscriptions_now();

  // A waiting thread's way out when the window goes away before its answer comes. Nothing is
  // registered once the window has ended.
  std::optional<std::uint64_t> add_waiter(std::function<void(std::string)> fail);
  void remove_waiter(std::uint64_t id);
  void fail_waiters();

  WindowOptions options_;
  GtkTestOptions test_options_;
  JobRunner& jobs_;
  std::function<void(GtkWebWindow*)> on_destroyed_;

  // UI thread only.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  bool fullscreen_ = false;
  bool iconified_ = false;
  std::vector<std::string> dragged_paths_;
  bool first_load_finished_ = false;
  std::vector<std::function<void()>> first_load_actions_;

  // Set under mutex_ together with failing the waiters, so no wait can slip in after them.
  std::atomic<bool> destroyed_{false};
  std::mutex mutex_;
  std::vector<Subscription> subscriptions_;
  std::map<std::uint64_t, std::function<void(std::string)>> waiters_;
  std::uint64_t next_waiter_ = 0;
};

}  // namespace vellumor::gui::gtk
