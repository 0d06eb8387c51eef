#include "gui/gtk/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vellumor::gui::gtk {
namespace {

std::atomic<std::thread::id>& ui_thread_id() {
  static std::atomic<std::thread::id> id{};
  return id;
}

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

}  // namespace

void post_to_ui(std::function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  // Ownership passes to GLib, which hands it back to delete_task once the task has run.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, owned.release(), delete_task);
}

bool on_ui_thread() { return ui_thread_id().load() == std::this_thread::get_id(); }

void mark_ui_thread() { ui_thread_id().store(std::this_thread::get_id()); }

}  // namespace vellumor::gui::gtk
