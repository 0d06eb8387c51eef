/*
 * Connects a web page to the application. Calls from the page run as worker jobs and return as
 * promise replies, while requests from other threads are posted to the UI thread, which owns the
 * widgets. A thread that needs an answer registers a waiter, posts its task and blocks, so the
 * window's destruction can still release it. Page events are matched with stored subscriptions,
 * whose listeners are installed again after each finished load. mutex_ guards the subscriptions
 * and waiters. Posted tasks capture this, so the object has to outlive its widgets.
 */
#include "gui/gtk/gtk_web_window.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "core/log.h"
#include "gui/gtk/bridge_script.h"
#include "gui/gtk/ui_thread.h"
#include "gui/json_encoding.h"
#include "gui/startup_filters.h"

namespace vellumor::gui::gtk {
namespace {

using Json = nlohmann::ordered_json;

log::Logger logger() { return log::get(std::string(PLATFORM_LOGGER_NAME)); }

std::string value_text(JSCValue* value) {
  const GCharPtr text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
}

// A page's pending promise. Both handles belong to the UI thread, so the holder is only ever
// created, answered and dropped there.
struct PendingReply {
  struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* held) const { webkit_script_message_reply_unref(held); }
  };
  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
  GObjectPtr<JSCContext> context;

  // The context is borrowed from the message value, so it gets its own reference; answer() needs
  // it after the signal handler has returned.
  PendingReply(WebKitScriptMessageReply* message_reply, JSCValue* message)
      : reply(webkit_script_message_reply_ref(message_reply)),
        context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}

  void answer(const std::string& json) {
    const GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), json.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
  void reject(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply.get(), message.c_str());
  }
};

std::string uri_for(const std::string& url) {
  if (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("file://")) return url;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(url, error);
  GErrorPtr failure;
  GError* raw_failure = nullptr;
  const GCharPtr uri(g_filename_to_uri(error ? url.c_str() : absolute.c_str(), nullptr, &raw_failure));
  failure.reset(raw_failure);
  if (!uri) throw std::runtime_error("Cannot load " + url + ": " + (failure ? failure->message : "bad file name"));
  return uri.get();
}

// GLib callbacks carry one untyped pointer, so a heap-allocated AnswerPtr travels through it and
// keeps the answer alive even if the waiting thread has already left.
template <typename Value>
using AnswerPtr = std::shared_ptr<Answer<Value>>;

}  // namespace

GtkWebWindow::GtkWebWindow(WindowOptions options, GtkTestOptions test_options, JobRunner& jobs,
                           std::function<void(GtkWebWindow*)> on_destroyed)
    : options_(std::move(options)),
      test_options_(std::move(test_options)),
      jobs_(jobs),
      on_destroyed_(std::move(on_destroyed)) {}

// The order matters: handlers and scripts go into the content manager, the view is constructed
// with it, signals are connected, and the load comes last, so the first document finds the bridge
// and no load event is missed. An address that cannot be converted throws from uri_for.
void GtkWebWindow::build(WebKitWebContext* context, bool debug) {
  content_manager_.reset(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = content_manager_.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, API_CHANNEL, nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, DOCUMENT_CHANNEL);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + API_CHANNEL).c_str(),
                   G_CALLBACK(handle_api_message), this);
  g_signal_connect(manager, (std::string("script-message-received::") + DOCUMENT_CHANNEL).c_str(),
                   G_CALLBACK(handle_document_message), this);

  // The manager keeps its own reference to an added script, so the local one is released. Scripts
  // run in the top frame, not in subframes, and the two null lists leave them unrestricted by
  // address.
  const auto add_script = [manager](const std::string& source, WebKitUserScriptInjectionTime when) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script(options_.api.method_names), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  if (test_options_.enabled) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, TEST_CHANNEL, nullptr);
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + TEST_CHANNEL).c_str(),
                     G_CALLBACK(handle_test_message), this);
    add_script(test_bridge_script(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    for (const auto& source : test_options_.page_scripts) add_script(source, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  }

  // The content manager can be set at construction only. The view's floating reference is taken
  // over by gtk_container_add, which is why view_ is a raw pointer that handle_destroy clears.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, debug ? TRUE : FALSE);
  // The packaged page is a local build whose module scripts and assets load by file address.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  GdkRGBA background{};
  if (gdk_rgba_parse(&background, options_.background_colour.c_str())) {
    webkit_web_view_set_background_color(view_, &background);
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  GdkGeometry minimum{};
  minimum.min_width = options_.min_width;
  minimum.min_height = options_.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "destroy", G_CALLBACK(handle_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(handle_window_state), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(handle_drag_data), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(handle_load_changed), this);

  webkit_web_view_load_uri(view_, uri_for(options_.url).c_str());
  gtk_widget_show_all(window_);
}

// Blocks the calling thread until the script has run; a script failure is thrown as ScriptError. A
// window that has already ended gives std::runtime_error, whereas one that ends during the wait
// gives ScriptError with the same text, because its waiter calls fail().
void GtkWebWindow::evaluate_js(const std::string& script) {
  if (on_ui_thread()) throw std::logic_error("evaluate_js would wait for its own thread (the UI thread)");
  auto answer = std::make_shared<Answer<Nothing>>();
  const auto waiter = add_waiter([answer](std::string message) { answer->fail(std::move(message)); });
  if (!waiter) throw std::runtime_error("The window has been destroyed");
  post_to_ui([this, answer, script] {
    // The window may have gone between registering the waiter and running this task.
    if (view_ == nullptr) {
      answer->fail("The window has been destroyed");
      return;
    }
    auto holder = std::make_unique<AnswerPtr<Nothing>>(answer);
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<AnswerPtr<Nothing>> finished(static_cast<AnswerPtr<Nothing>*>(data));
          GError* raw_error = nullptr;
          const GObjectPtr<JSCValue> value(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
          const GErrorPtr error(raw_error);
          // A value that cannot be carried back (a DOM node, say) still means the call ran.
          if (error && !g_error_matches(error.get(), WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
            (*finished)->fail(error->message);
          } else {
            (*finished)->deliver(Nothing{});
          }
        },
        holder.release());
  });
  // The waiter is removed on both paths; otherwise its callback would hold the answer in waiters_
  // until the window ends.
  try {
    answer->wait<ScriptError>();
  } catch (...) {
    remove_waiter(*waiter);
    throw;
  }
  remove_waiter(*waiter);
}

// Blocks the calling thread until the folder chooser is answered. Cancelling, a window that has
// ended and one that ends during the wait all return an empty list, so callers cannot tell them
// apart.
std::vector<std::string> GtkWebWindow::create_folder_dialog(const std::string& directory) {
  if (on_ui_thread()) throw std::logic_error("a modal dialog cannot be awaited on the UI thread");
  using Paths = std::vector<std::string>;
  auto answer = std::make_shared<Answer<Paths>>();
  // Delivers an empty list instead of failing, so wait() below has no failure to throw and needs
  // no clean-up path.
  const auto waiter = add_waiter([answer](std::string) { answer->deliver({}); });
  if (!waiter) return {};
  post_to_ui([this, answer, directory] {
    if (window_ == nullptr) {
      answer->deliver({});
      return;
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Select Folder", GTK_WINDOW(window_),
                                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    if (!directory.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), directory.c_str());
    auto holder = std::make_unique<AnswerPtr<Paths>>(answer);
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
          Paths chosen;
          if (response == GTK_RESPONSE_ACCEPT) {
            GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
            for (GSList* item = names; item != nullptr; item = item->next) {
              chosen.emplace_back(static_cast<const char*>(item->data));
            }
            g_slist_free_full(names, g_free);
          }
          (*static_cast<AnswerPtr<Paths>*>(data))->deliver(std::move(chosen));
          // The dialog is ours alone; dropping it disconnects this handler and frees the holder.
          g_object_unref(native);
        }),
        holder.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<AnswerPtr<Paths>>(static_cast<AnswerPtr<Paths>*>(data)); },
        GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  Paths chosen = answer->wait();
  remove_waiter(*waiter);
  return chosen;
}

void GtkWebWindow::minimize() {
  post_to_ui([this] {
    if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
  });
}

void GtkWebWindow::toggle_fullscreen() {
  post_to_ui([this] {
    if (window_ == nullptr) return;
    // Flipped here as well as by the window manager's answer, so two quick toggles cancel out.
    fullscreen_ = !fullscreen_;
    if (fullscreen_) {
      gtk_window_fullscreen(GTK_WINDOW(window_));
    } else {
      gtk_window_unfullscreen(GTK_WINDOW(window_));
    }
  });
}

// Destroying the widget emits the signal that leads to handle_destroy, which clears window_, so a
// second call does nothing.
void GtkWebWindow::destroy() {
  post_to_ui([this] {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  });
}

// The subscription is stored before any script runs, so a load that finishes meanwhile picks it up
// too. Another thread waits in evaluate_js and may get its exceptions, with the subscription still
// stored. The UI thread cannot wait for itself, so there the whole stored set is applied without
// waiting.
void GtkWebWindow::on_document_event(const std::string& event_type, DocumentEventHandler handler, int debounce_ms) {
  {
    std::lock_guard lock(mutex_);
    subscriptions_.push_back({event_type, std::move(handler), debounce_ms});
  }
  // Also applied at every finished load, since a new document starts without listeners.
  if (on_ui_thread()) {
    apply_subscriptions_now();
  } else {
    evaluate_js(listen_script(event_type, debounce_ms));
  }
}

// Sends the listener scripts of all subscriptions as one script. No callback is given, so script
// errors are not reported here.
void GtkWebWindow::apply_subscriptions_now() {
  if (view_ == nullptr) return;
  std::string script;
  {
    std::lock_guard lock(mutex_);
    for (const auto& subscription : subscriptions_) script += listen_script(subscription.event_type, subscription.debounce_ms);
  }
  if (!script.empty()) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// Text that is not valid JSON parses to a discarded value instead of throwing, so it is dropped
// quietly, like objects without a string type.
void GtkWebWindow::relay_document_event(const std::string& message) {
  const Json relayed = Json::parse(message, nullptr, false);
  if (!relayed.is_object() || !relayed.contains("type") || !relayed["type"].is_string()) return;
  const std::string type = relayed["type"].get<std::string>();

  Json files = Json::array();
  // The paths kept by handle_drag_data serve one drop and are then cleared. Dropping
  // /home/u/report.pdf gives one entry with the name report.pdf and the whole path under
  // FULL_PATH_PROPERTY.
  if (type == "drop" && !dragged_paths_.empty()) {
    // The page's own file list is empty in this WebKit build; GTK's uri-list has the paths.
    for (const auto& path : dragged_paths_) {
      files.push_back(Json{{"name", std::filesystem::path(path).filename().string()}, {FULL_PATH_PROPERTY, path}});
    }
    dragged_paths_.clear();
  } else if (relayed.contains("files") && relayed["files"].is_array()) {
    files = relayed["files"];
  }
  const DocumentEvent event{{"type", type}, {"dataTransfer", Json{{"files", std::move(files)}}}};

  // Handlers are copied under the lock and started after it, so subscriptions_ may change while
  // they run. Each gets its own job, so handlers of one event may overlap and finish in any order.
  std::vector<DocumentEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& subscription : subscriptions_) {
      if (subscription.event_type == type) handlers.push_back(subscription.handler);
    }
  }
  // Handlers may call back into the page and wait for it, so they never run on the UI thread.
  for (auto& handler : handlers) {
    jobs_.start("Document event " + type, [handler = std::move(handler), event](std::stop_token) {
      try {
        handler(event);
      } catch (const std::exception& error) {
        logger()->warn(std::string("Document event handler failed: ") + error.what());
      }
    });
  }
}

// Reads fields that belong to the UI thread, so it has to be called there. Once the window has
// ended, the size is 0 by 0.
Json GtkWebWindow::observed_state() const {
  int width = 0;
  int height = 0;
  if (window_ != nullptr) gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return Json{{"fullscreen", fullscreen_}, {"iconified", iconified_}, {"width", width}, {"height", height},
              {"destroyed", destroyed_.load()}};
}

// destroyed_ is tested under the same lock that fail_waiters() holds while setting it. A waiter is
// therefore either in the map when the window ends, and is called, or is refused with nullopt.
std::optional<std::uint64_t> GtkWebWindow::add_waiter(std::function<void(std::string)> fail) {
  std::lock_guard lock(mutex_);
  if (destroyed_) return std::nullopt;
  const std::uint64_t id = next_waiter_++;
  waiters_.emplace(id, std::move(fail));
  return id;
}

void GtkWebWindow::remove_waiter(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  waiters_.erase(id);
}

// The callbacks run without the lock, so a thread they wake can enter remove_waiter() at once; its
// id is then no longer in the map, which does no harm. An answer already delivered ignores the
// late failure.
void GtkWebWindow::fail_waiters() {
  std::map<std::uint64_t, std::function<void(std::string)>> waiting;
  {
    std::lock_guard lock(mutex_);
    destroyed_ = true;
    waiting.swap(waiters_);
  }
  for (auto& [id, fail] : waiting) fail("The window has been destroyed");
}

// The pointers are cleared first, so tasks that run later see that the window has ended. Waiting
// threads are released before on_destroyed_, which may stop the main loop their answers depend on.
void GtkWebWindow::handle_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->fail_waiters();
  window->on_destroyed_(window);
}

// Corrects the flag that toggle_fullscreen() set in advance. The state is a set of bits: 16 means
// fullscreen, 2 iconified and 18 both. Returning FALSE lets other handlers see the event.
gboolean GtkWebWindow::handle_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  window->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

// Keeps the dragged paths for the page's drop message. Each delivery replaces the earlier list,
// and data without addresses leaves it empty, so paths from a previous drag are not reused. Items
// without a local path are skipped and the others kept.
void GtkWebWindow::handle_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      GError* raw_error = nullptr;
      const GCharPtr path(g_filename_from_uri(*uri, nullptr, &raw_error));
      const GErrorPtr error(raw_error);
      if (path) {
        paths.emplace_back(path.get());
      } else {
        logger()->warn(std::string("Dropped item is not a local file: ") + *uri);
      }
    }
    g_strfreev(uris);
  }
  window->dragged_paths_ = std::move(paths);
}

void GtkWebWindow::after_first_load(std::function<void()> action) {
  if (first_load_finished_) {
    action();
  } else {
    first_load_actions_.push_back(std::move(action));
  }
}

// Listeners are requested before the first-load actions run. The flag is set before them as well,
// so an action that calls after_first_load() has its follow-up run at once instead of being queued
// for a pass that will not come.
void GtkWebWindow::handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* window = static_cast<GtkWebWindow*>(self);
  window->apply_subscriptions_now();
  if (window->first_load_finished_) return;
  window->first_load_finished_ = true;
  for (auto& action : std::exchange(window->first_load_actions_, {})) action();
}

// Settles a page's promise without blocking the UI thread: the call runs as a job and its result
// is posted back. A request with method "open" and args ["a"] calls open with ["a"]. Missing args
// become an empty array, and a missing method rejects the promise.
gboolean GtkWebWindow::handle_api_message(WebKitUserContentManager*, JSCValue* message,
                                          WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto pending = std::make_shared<PendingReply>(reply, message);
  // JSC values stay on the UI thread: only the copied text goes to the worker.
  window->jobs_.start("Page call", [call = window->options_.api.call, text = value_text(message),
                                    pending](std::stop_token) mutable {
    std::string answer;
    std::string failure;
    try {
      const Json request = Json::parse(text);
      const Json arguments = request.contains("args") ? request["args"] : Json::array();
      answer = encode_json(call(request.at("method").get<std::string>(), arguments));
    } catch (const std::exception& error) {
      failure = error.what();
      // An empty failure means success in the task below, so an exception without text needs a
      // substitute message.
      if (failure.empty()) failure = "the call failed";
    }
    // Moving pending leaves the worker without a reference, so the WebKit handles are released on
    // the UI thread.
    post_to_ui([pending = std::move(pending), answer = std::move(answer), failure = std::move(failure)] {
      if (failure.empty()) {
        pending->answer(answer);
      } else {
        pending->reject(failure);
      }
    });
  });
  // TRUE tells WebKit that the reply is handled here, although it is sent later.
  return TRUE;
}

void GtkWebWindow::handle_document_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                           gpointer self) {
  // This signal still carries the older result wrapper in the 4.1 API; the reply signals do not.
  static_cast<GtkWebWindow*>(self)->relay_document_event(value_text(webkit_javascript_result_get_js_value(message)));
}

// Runs hooks directly on the UI thread and replies before returning, so a hook may touch widgets
// but must not wait for the UI thread. The built-in names are matched first, so a hook called
// print or window_state is not reached.
gboolean GtkWebWindow::handle_test_message(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  PendingReply pending(reply, message);
  try {
    const Json request = Json::parse(value_text(message));
    const std::string name = request.at("name").get<std::string>();
    const Json& argument = request["argument"];
    Json answer;
    if (name == "print") {
      const std::string line = argument.is_string() ? argument.get<std::string>() : argument.dump();
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    } else if (name == "window_state") {
      answer = window->observed_state();
    } else if (const auto hook = window->test_options_.hooks.find(name); hook != window->test_options_.hooks.end()) {
      answer = hook->second(argument);
    } else {
      throw std::invalid_argument("no such test hook: " + name);
    }
    pending.answer(encode_json(answer));
  } catch (const std::exception& error) {
    pending.reject(error.what());
  }
  return TRUE;
}

}  // namespace vellumor::gui::gtk
