// The page's online services: the update check, the self-update and Google sign-in. The work
// itself lives in services/; this file runs it on the API's jobs and tells the page.
#include "gui/vellumor_api.h"

#include <mutex>
#include <stdexcept>

#include "core/log.h"
#include "services/auto_updater.h"
#include "services/browser.h"
#include "services/google_signin.h"
#include "services/log_text.h"
#include "services/service_settings.h"
#include "services/update_checker.h"
#include "services/update_installation.h"

namespace vellumor::gui {
namespace {

log::Logger logger() { return log::get("gui.webview_app"); }

}  // namespace

struct VellumorAPI::ServiceState {
  std::mutex mutex;
  services::ServiceSettings settings;
  std::shared_ptr<services::UpdateChecker> checker;
  std::shared_ptr<services::GoogleSignIn> sign_in;  // the one under way
  bool installing = false;
};

std::shared_ptr<VellumorAPI::ServiceState> VellumorAPI::make_service_state(const std::string& os_name) {
  auto state = std::make_shared<ServiceState>();
  state->settings = services::default_service_settings(os_name);
  state->checker = services::UpdateChecker::process_wide();
  return state;
}

void VellumorAPI::set_service_settings(const services::ServiceSettings& settings) {
  auto checker = std::make_shared<services::UpdateChecker>(settings.update_check);
  std::lock_guard lock(services_->mutex);
  services_->settings = settings;
  services_->checker = std::move(checker);
}

std::optional<Record> VellumorAPI::check_for_updates() {
  std::shared_ptr<services::UpdateChecker> checker;
  {
    std::lock_guard lock(services_->mutex);
    checker = services_->checker;
  }
  // A page call waits here for the network; the window's close stops the page call's job, and
  // with it the transfer.
  return checker->get_update_info_dict(checker->settings().current_version, checker->settings().update_url,
                                       JobRunner::current_stop_token());
}

void VellumorAPI::open_download_url(const std::string& url) {
  // The address comes from a manifest on the network: it may open web pages, never local files
  // or other applications.
  if (!services::is_web_address(url)) {
    logger()->warn("Not opening " + services::log_safe(url) + ": only http and https addresses are opened");
    return;
  }
  std::function<void(const std::string&)> open_browser;
  {
    std::lock_guard lock(services_->mutex);
    open_browser = services_->settings.open_browser;
  }
  try {
    open_browser(url);
  } catch (const std::exception& error) {
    logger()->warn("Failed to open download URL: " + services::log_safe(error.what()));
  }
}

void VellumorAPI::download_and_install_update() {
  std::shared_ptr<services::UpdateChecker> checker;
  services::InstallerSettings installer;
  {
    std::lock_guard lock(services_->mutex);
    // Two installations would write the same image file and run the privileged copy twice.
    if (services_->installing) {
      logger()->info("An update installation is already running");
      return;
    }
    services_->installing = true;
    checker = services_->checker;
    installer = services_->settings.installer;
  }
  const bool started = jobs_.start("Update installation", [this, checker, installer](std::stop_token stop) {
    struct Finished {
      ServiceState& state;
      ~Finished() {
        std::lock_guard lock(state.mutex);
        state.installing = false;
      }
    } finished{*services_};
    services::AutoUpdater updater(installer);
    const services::InstallationReport report{
        [this](int percent) { _call_js("updateDownloadProgress", percent); },
        [this] { _call_js("updateInstallStarted"); },
        [this] { _call_js("updateInstallComplete"); },
        [this](const std::string& message) { _call_js("updateInstallError", message); },
    };
    services::run_update_installation(*checker, updater, report, stop);
  });
  if (!started) {
    std::lock_guard lock(services_->mutex);
    services_->installing = false;
  }
}

void VellumorAPI::start_google_signin() {
  std::shared_ptr<services::GoogleSignIn> running;
  std::shared_ptr<services::GoogleSignIn> flow;
  {
    std::lock_guard lock(services_->mutex);
    if (services_->sign_in) {
      running = services_->sign_in;
    } else {
      flow = std::make_shared<services::GoogleSignIn>(services_->settings.sign_in, services_->settings.open_browser);
      services_->sign_in = flow;
    }
  }
  // One sign-in at a time, so one server on the port: a second request while the first waits
  // for the browser brings its page back instead.
  if (running) {
    if (running->reopen_browser()) {
      logger()->info("Google sign-in is waiting for the browser; opened its page again");
    } else {
      logger()->info("Google sign-in already in progress");
    }
    return;
  }
  const bool started = jobs_.start("Google sign-in", [this, flow](std::stop_token stop) {
    const services::SignInOutcome outcome = flow->run(stop);
    {
      std::lock_guard lock(services_->mutex);
      if (services_->sign_in == flow) services_->sign_in.reset();
    }
    if (outcome.stopped) return;
    if (outcome.tokens) {
      const Record access = outcome.tokens->access_token ? Record(*outcome.tokens->access_token) : Record(nullptr);
      _call_js("googleSignInSuccess", Record{{"idToken", outcome.tokens->id_token}, {"accessToken", access}});
    } else {
      _call_js("googleSignInError", outcome.error);
    }
  });
  if (!started) {
    std::lock_guard lock(services_->mutex);
    if (services_->sign_in == flow) services_->sign_in.reset();
  }
}

void VellumorAPI::cancel_google_signin() {
  std::shared_ptr<services::GoogleSignIn> running;
  {
    std::lock_guard lock(services_->mutex);
    running = services_->sign_in;
  }
  if (!running) {
    logger()->info("No Google sign-in to cancel");
    return;
  }
  // Returns once the port is free, so a sign-in asked for next starts afresh at once.
  running->cancel();
  std::lock_guard lock(services_->mutex);
  if (services_->sign_in == running) services_->sign_in.reset();
}

bool VellumorAPI::google_signin_available() const {
  std::lock_guard lock(services_->mutex);
  return !services_->settings.sign_in.client_id.empty();
}

void VellumorAPI::add_service_methods(Methods& methods) {
  methods["check_for_updates"] = [this](const Record&) {
    const std::optional<Record> record = check_for_updates();
    return record ? *record : Record(nullptr);
  };
  methods["open_download_url"] = [this](const Record& arguments) {
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string()) {
      throw std::invalid_argument("open_download_url expects a text argument");
    }
    open_download_url(arguments[0].get<std::string>());
    return Record(nullptr);
  };
  methods["download_and_install_update"] = [this](const Record&) {
    download_and_install_update();
    return Record(nullptr);
  };
  methods["start_google_signin"] = [this](const Record&) {
    start_google_signin();
    return Record(nullptr);
  };
  methods["cancel_google_signin"] = [this](const Record&) {
    cancel_google_signin();
    return Record(nullptr);
  };
  methods["google_signin_available"] = [this](const Record&) { return Record(google_signin_available()); };
}

}  // namespace vellumor::gui
