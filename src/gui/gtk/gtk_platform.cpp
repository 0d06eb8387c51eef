#include "gui/gtk/gtk_platform.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "gui/gtk/gobject_ptr.h"
#include "gui/gtk/gtk_web_window.h"
#include "gui/gtk/ui_thread.h"
#include "gui/job_runner.h"
#include "gui/startup_filters.h"

namespace vellumor::gui::gtk {
namespace {

class GtkPlatform final : public WebviewPlatform {
 public:
  explicit GtkPlatform(GtkTestOptions test_options) : test_options_(std::move(test_options)) {}

  WindowPtr create_window(const WindowOptions& options) override {
    auto window = std::make_shared<GtkWebWindow>(options, test_options_, jobs_,
                                                 [this](GtkWebWindow* gone) { forget(gone); });
    std::lock_guard lock(mutex_);
    // Every window stays referenced for the life of the platform: GTK signal handlers and
    // late worker threads may still reach it after it has been destroyed.
    all_.push_back(window);
    open_.push_back(window);
    return window;
  }

  void start(const StartOptions& options) override {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      throw std::runtime_error("Cannot open the display: GTK could not be initialised (is DISPLAY set?)");
    }
    mark_ui_thread();
    const std::string storage = options.storage_path.string();
    const std::string cache = (options.storage_path / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> data_manager(
        options.private_mode
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", storage.c_str(), "base-cache-directory",
                                              cache.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));

    std::vector<std::shared_ptr<GtkWebWindow>> windows;
    {
      std::lock_guard lock(mutex_);
      for (const auto& window : open_) windows.push_back(std::static_pointer_cast<GtkWebWindow>(window));
    }
    if (windows.empty()) return;
    for (const auto& window : windows) window->build(context_.get(), options.debug);

    if (options.ready_hook) {
      // The hook reaches into the page (its drop handler, a folder given on the command line),
      // so it waits for the first page load; and it waits for the page's answers, so it must
      // not run on the loop's own thread.
      windows.front()->after_first_load([this, hook = options.ready_hook] {
        jobs_.start("Ready hook", [hook](std::stop_token) {
          try {
            hook();
          } catch (const std::exception& error) {
            log::get(std::string(PLATFORM_LOGGER_NAME))->error(std::string("Ready hook failed: ") + error.what());
          }
        });
      });
    }
    gtk_main();
  }

  std::vector<WindowPtr> windows() override {
    std::lock_guard lock(mutex_);
    return open_;
  }

  std::string full_path_property() const override { return FULL_PATH_PROPERTY; }

  bool stop_background_work(std::chrono::milliseconds limit) override { return jobs_.close(limit); }

 private:
  void forget(GtkWebWindow* gone) {
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(open_, [gone](const WindowPtr& window) { return window.get() == gone; });
      last = open_.empty();
    }
    if (last) gtk_main_quit();
  }

  GtkTestOptions test_options_;
  GObjectPtr<WebKitWebContext> context_;
  std::mutex mutex_;
  std::vector<WindowPtr> all_;
  std::vector<WindowPtr> open_;
  // Last: its jobs reach the windows above, so they end first.
  JobRunner jobs_;
};

}  // namespace

std::shared_ptr<WebviewPlatform> make_gtk_platform(GtkTestOptions test_options) {
  return std::make_shared<GtkPlatform>(std::move(test_options));
}

}  // namespace vellumor::gui::gtk
