// The real window with a test script injected into its page, for the end-to-end window test.
// usage: vellumor_window_e2e TEST_SCRIPT CONFIG_JSON
// The script reaches the back end through the real bridge (window.api) and a few test hooks
// (window.vellumorTest.call): its configuration, file checks, a page call made by the back end
// with given arguments, and a background thread that is still running when the window closes.
// A "services" object in the configuration points the online services at stand-ins on
// 127.0.0.1 (the manifest, the authorization and token endpoints, the OAuth client).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "gui/gtk/gtk_platform.h"
#include "gui/webview_app.h"
#include "platform/os_name.h"
#include "run/extraction_worker.h"
#include "services/service_settings.h"

namespace {

using Json = nlohmann::ordered_json;
using vellumor::gui::PageArgument;

PageArgument page_argument(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return value.get<double>();
  return value;
}

// The build's settings with the addresses and the client of the configuration, plain http allowed
// to the stand-ins on 127.0.0.1. The loopback callback takes a free port, and the waits are short
// enough for a failed test to end.
vellumor::services::ServiceSettings stand_in_services(const Json& services) {
  auto settings = vellumor::services::default_service_settings(vellumor::platform::os_name());
  settings.update_check.update_url = services.at("update_url").get<std::string>();
  settings.sign_in.client_id = services.at("client_id").get<std::string>();
  settings.sign_in.client_secret = services.at("client_secret").get<std::string>();
  settings.sign_in.authorization_endpoint = services.at("authorization_endpoint").get<std::string>();
  settings.sign_in.token_endpoint = services.at("token_endpoint").get<std::string>();
  settings.sign_in.port = 0;
  settings.sign_in.callback_wait = std::chrono::seconds(60);
  settings.sign_in.token_timeout = std::chrono::seconds(10);
  settings.update_check.loopback_http_allowed = true;
  settings.sign_in.loopback_http_allowed = true;
  settings.installer.loopback_http_allowed = true;
  return settings;
}

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto worker_status = vellumor::worker::run_worker_if_asked(argc, argv)) return *worker_status;
  if (argc != 3) {
    std::cerr << "usage: vellumor_window_e2e TEST_SCRIPT CONFIG_JSON\n";
    return 2;
  }
  vellumor::log::to_stdout(spdlog::level::info);
  try {
    const Json config = Json::parse(argv[2]);
    auto api_slot = std::make_shared<std::weak_ptr<vellumor::gui::VellumorAPI>>();

    vellumor::gui::gtk::GtkTestOptions test;
    test.enabled = true;
    test.page_scripts.push_back(read_text(argv[1]));
    test.hooks["config"] = [config](const Json&) { return config; };
    test.hooks["file_exists"] = [](const Json& path) {
      struct stat info {};
      return Json(path.is_string() && stat(path.get<std::string>().c_str(), &info) == 0);
    };
    test.hooks["read_file"] = [](const Json& path) {
      std::ifstream file(path.get<std::string>(), std::ios::binary);
      if (!file) return Json(nullptr);
      std::ostringstream text;
      text << file.rdbuf();
      return Json(text.str());
    };
    // Hooks run on the UI thread, which a page call waits for: the call goes to its own thread.
    test.hooks["call_js"] = [api_slot](const Json& request) {
      const auto api = api_slot->lock();
      if (!api) throw std::runtime_error("no API yet");
      std::vector<PageArgument> arguments;
      for (const auto& value : request.at("arguments")) arguments.push_back(page_argument(value));
      std::thread([api, function = request.at("function").get<std::string>(), arguments, token = request.at("token")] {
        // The harness's page functions are its own, outside the bridge contract.
        api->_evaluate_page_call(function, arguments);
        api->_evaluate_page_call("window.__callJsDone", {PageArgument(token.get<std::string>())});
      }).detach();
      return Json(true);
    };

    vellumor::gui::WebviewApp app(vellumor::gui::gtk::make_gtk_platform(std::move(test)));
    *api_slot = app.api;
    if (config.contains("services")) app.api->set_service_settings(stand_in_services(config.at("services")));
    app.run();
  } catch (const std::exception& error) {
    std::cout << "Application error: " << error.what() << std::endl;
    return 1;
  }
  std::fflush(nullptr);
  return 0;
}
