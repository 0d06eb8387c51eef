#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "gui/vellumor_api.h"
#include "gui_fakes.h"
#include "services/loopback_server.h"
#include "services/service_settings.h"
#include "services/signin_stand_ins.h"
#include "services/stand_in_tools.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/eventually.h"

namespace vellumor::gui {
namespace {

namespace fs = std::filesystem;
namespace stand_in = vellumor::testing;
using namespace std::chrono_literals;
using testing::FakeWindow;
using vellumor::testing::http_reply;
using vellumor::testing::LoopbackServer;
using vellumor::testing::Reply;
using Scripts = std::vector<std::string>;

// The API on a simulated macOS with a fake window that records the page calls, its services
// pointed at stand-ins by each test.
class VellumorApiServices : public ::testing::Test {
 protected:
  // Changes to settings take effect only when a test passes them to set_service_settings. The
  // version set here is the one that manifests are compared with.
  VellumorApiServices() {
    settings = services::default_service_settings("Darwin");
    settings.update_check.current_version = "1.0.0";
    settings.update_check.loopback_http_allowed = true;  // the stand-in servers
    // Records the address instead of opening it. The lock is there because a job may call this
    // from its own thread.
    settings.open_browser = [this](const std::string& url) {
      std::lock_guard lock(mutex);
      opened.push_back(url);
    };
    renew_api();
  }

  // A fresh API and window (the previous API's jobs are stopped and joined first).
  void renew_api() {
    api.reset();
    // The new object has not been given settings, so a test must call set_service_settings again
    // before it uses a service.
    api.emplace("Darwin");
    // Replaced only once the old API is gone, so a late script from an old job cannot appear among
    // the new window's calls.
    window = std::make_shared<FakeWindow>();
    api->set_window(window);
  }

  // Goes through the registered name and a JSON argument list, so registration and argument checks
  // are exercised along with the method.
  Record call(const std::string& method, Record arguments = Record::array()) {
    return api->script_api().call(method, arguments);
  }

  // The page calls made so far to any of the functions named.
  Scripts page_calls(std::initializer_list<std::string> names) {
    Scripts matching;
    for (const auto& script : window->evaluated()) {
      for (const auto& name : names) {
        // The bracket keeps a name from matching a longer one that begins with it. Order is that
        // of the calls, whichever name matched.
        if (script.starts_with(name + "(")) matching.push_back(script);
      }
    }
    return matching;
  }

  // Waits, 10 s at most, for a page call to any of the functions named.
  Scripts wait_for(std::initializer_list<std::string> names) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (page_calls(names).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // On a timeout this is empty rather than an error, so the caller's comparison is what fails.
    return page_calls(names);
  }

  std::vector<std::string> opened_urls() {
    // Returns a copy, so the caller can look at it without holding the lock.
    std::lock_guard lock(mutex);
    return opened;
  }

  services::ServiceSettings settings;
  // Guards opened here, and in the installation fixture also the published replies and the exit
  // statuses.
  std::mutex mutex;
  std::vector<std::string> opened;
  std::shared_ptr<FakeWindow> window;
  // The last member, so it is destroyed first, while the window and the list its jobs may use
  // still exist.
  std::optional<VellumorAPI> api;
};

TEST_F(VellumorApiServices, PageCallableMethodsAreRegistered) {
  const auto names = api->script_api().method_names;
  for (const char* name : {"check_for_updates", "open_download_url", "download_and_install_update", "start_google_signin",
                           "cancel_google_signin", "google_signin_available"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST_F(VellumorApiServices, SignInIsAvailableOnlyWithAnOAuthClient) {
  // An empty client ID is what counts as having no OAuth client.
  settings.sign_in.client_id.clear();
  api->set_service_settings(settings);
  EXPECT_EQ(call("google_signin_available"), Record(false));
  settings.sign_in.client_id = stand_in::kTestClientId;
  api->set_service_settings(settings);
  EXPECT_EQ(call("google_signin_available"), Record(true));
}

// The window runs each page call as a job and, once closed, stops them and waits a short while:
// a check waiting for an answer must end with its job, not with its timeout.
TEST_F(VellumorApiServices, ClosingTheWindowEndsAnUpdateCheckThatWaits) {
  // The 30 s here and the 20 s timeout below are both far above the 500 ms limit, so only the stop
  // can explain a quick end.
  LoopbackServer server([](auto&) { return Reply{http_reply(200, R"({"version": "2.0.0"})"), 30s}; });
  settings.update_check.update_url = server.url("/updates.json");
  settings.update_check.timeout = 20s;
  api->set_service_settings(settings);
  // Declared before the runner, so it outlives the job that writes to it.
  std::optional<Record> answer;
  JobRunner page_calls;
  // The token is not passed on: the check has to learn of the stop from the job it runs in.
  page_calls.start("Page call", [&](std::stop_token) { answer = call("check_for_updates"); });
  // Closing before the request has arrived would not test a check that is waiting.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !server.requests().empty(); }));
  ASSERT_EQ(server.requests().size(), 1u);

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(page_calls.close(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
  // Reading this without a lock is fine after close returned true, because the job that wrote it
  // has ended.
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
}

TEST_F(VellumorApiServices, UpdateCheckAnswersWithTheRecordOrNull) {
  std::string manifest = R"({"version": "1.0.1", "download_url": "https://example.com/V.dmg", "release_notes": "New"})";
  // The manifest is captured by reference, so assigning it later changes the next reply without a
  // new server.
  LoopbackServer server([&](auto&) { return Reply{http_reply(200, manifest)}; });
  settings.update_check.update_url = server.url("/updates.json");
  api->set_service_settings(settings);
  EXPECT_EQ(call("check_for_updates").dump(),
            R"({"version":"1.0.1","download_url":"https://example.com/V.dmg","release_notes":"New","is_newer":true})");

  manifest = R"({"version": "1.0.0"})";
  api->set_service_settings(settings);  // with a fresh cache
  // The manifest names 1.0.0, equal to the running version. An equal version still gives a record,
  // only not a newer one.
  EXPECT_EQ(call("check_for_updates")["is_newer"], false);

  LoopbackServer missing([](auto&) { return Reply{http_reply(404, "")}; });
  settings.update_check.update_url = missing.url("/updates.json");
  api->set_service_settings(settings);
  // A failed check answers null, which the page can tell from a record that is not newer.
  EXPECT_TRUE(call("check_for_updates").is_null());
}

TEST_F(VellumorApiServices, OpenDownloadUrlOpensWebAddressesOnly) {
  api->set_service_settings(settings);
  // The scheme is compared without regard to case and the address is passed on unchanged. An
  // accepted scheme alone is not enough: https: with nothing after it is refused.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/releases/Vellumor-2.0.dmg", true},
      {"HTTP://example.com/notes", true},
      {"file:///Applications/Calculator.app", false},
      {"/Applications/Calculator.app", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"x-apple.systempreferences:com.apple.preference", false},
      {"https:", false},
      {"", false},
  };
  for (const auto& [url, opens] : cases) {
    stand_in::LogCapture log;
    opened.clear();
    call("open_download_url", Record::array({url}));
    // Read straight after the call with no wait, so the address must be opened before the method
    // returns.
    EXPECT_EQ(opened_urls(), opens ? Scripts{url} : Scripts{}) << url;
    EXPECT_EQ(log.contains("Not opening " + url + ": only http and https addresses are opened"), !opens) << url;
  }
  // An argument of the wrong type is an error to the caller, not a refused address.
  EXPECT_THROW(call("open_download_url", Record::array({3})), std::invalid_argument);
}

// Adds a token endpoint and a browser that answers the sign-in page by itself with a given
// callback query. An empty query means the browser never comes back, which leaves the sign-in
// waiting.
class VellumorApiSignIn : public VellumorApiServices {
 protected:
  // Starts a sign-in whose browser and token endpoint are the stand-ins.
  void start_sign_in(const std::string& callback_query, int token_status, const std::string& token_body,
                     const std::string& client_id = stand_in::kTestClientId) {
    // Status and body are captured by copy, since the server answers after this function has
    // returned. A second use replaces the server, so jobs of an earlier sign-in must have ended by
    // then.
    token_server.emplace([=](auto&) { return Reply{http_reply(token_status, token_body)}; });
    browser.emplace(callback_query);
    settings.sign_in = stand_in::test_sign_in_settings(*token_server);
    // Set after the line above, which replaces the sign-in settings as a whole.
    settings.sign_in.client_id = client_id;
    // Addresses now go to the fake browser, so opened_urls stays empty in these tests.
    settings.open_browser = [this](const std::string& url) { browser->open(url); };
    api->set_service_settings(settings);
    call("start_google_signin");
  }

  // Stops the sign-in jobs before the stand-ins they use go.
  ~VellumorApiSignIn() override { api.reset(); }

  // These go before the base class's members, the API among them, which is why the destructor
  // resets the API itself.
  std::optional<LoopbackServer> token_server;
  std::optional<stand_in::FakeBrowser> browser;
};

TEST_F(VellumorApiSignIn, TokensReachThePage) {
  stand_in::LogCapture log;
  start_sign_in(std::string("code=") + stand_in::kTestCode, 200, stand_in::token_json());
  // Waiting for either name ends the wait at once on a failure and puts the error text into the
  // comparison.
  EXPECT_EQ(wait_for({"googleSignInSuccess", "googleSignInError"}),
            Scripts{std::string("googleSignInSuccess({\"idToken\": \"") + stand_in::kTestIdToken + "\", \"accessToken\": \"" +
                    stand_in::kTestAccessToken + "\"})"});

  renew_api();
  // This answer has an ID token but no access token. That still counts as success, and the page
  // gets null for the missing one.
  start_sign_in(std::string("code=") + stand_in::kTestCode, 200, stand_in::token_json(true, false));
  EXPECT_EQ(wait_for({"googleSignInSuccess", "googleSignInError"}),
            Scripts{std::string("googleSignInSuccess({\"idToken\": \"") + stand_in::kTestIdToken + "\", \"accessToken\": null})"});
  EXPECT_TRUE(log.has_line("gui.webview_app - INFO - Successfully got tokens from Google"));
}

TEST_F(VellumorApiSignIn, EveryFailureRowEndsInOneErrorCall) {
  const std::string code = std::string("code=") + stand_in::kTestCode;
  struct Case {
    std::string name;
    std::string client_id;
    std::string callback_query;
    int token_status;
    std::string token_body;
    std::string page_call;
  };
  // In the callback row, + and the percent escapes decode to Nope "<>", and the quotes are then
  // escaped again for the page call. When the token endpoint refuses, its body is passed on in the
  // message.
  const Case cases[] = {
      {"not configured", "", code, 200, "{}",
       R"(googleSignInError("Google OAuth not configured. Set GOOGLE_OAUTH_CLIENT_ID in config"))"},
      {"callback error", "id", "error=access_denied&error_description=Nope+%22%3C%3E%22", 200, "{}",
       R"(googleSignInError("Nope \"<>\""))"},
      {"no code", "id", "scope=email", 200, "{}", R"(googleSignInError("No authorization code received"))"},
      {"token refused", "id", code, 400, R"({"error": "invalid_grant"})",
       R"(googleSignInError("Token exchange failed: {\"error\": \"invalid_grant\"}"))"},
      {"no ID token", "id", code, 200, stand_in::token_json(false, true),
       R"(googleSignInError("No ID token received from Google"))"},
      {"not JSON", "id", code, 200, "<html>", R"(googleSignInError("the token endpoint's answer is not valid JSON"))"},
  };
  stand_in::LogCapture log;
  for (const auto& c : cases) {
    renew_api();
    start_sign_in(c.callback_query, c.token_status, c.token_body, c.client_id);
    wait_for({"googleSignInSuccess", "googleSignInError"});
    // Joining the jobs before reading the window makes a second, later call visible.
    EXPECT_TRUE(api->shutdown(5s)) << c.name;
    // Compares everything the window was sent, not only sign-in calls, so an unexpected script
    // fails too.
    EXPECT_EQ(window->evaluated(), Scripts{c.page_call}) << c.name;
  }
  // The log was opened before the loop, so it holds the lines of all the cases.
  for (const std::string secret : {stand_in::kTestCode, stand_in::kTestClientSecret}) {
    EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;
  }
}

TEST_F(VellumorApiSignIn, ASecondSignInWhileTheFirstWaitsReopensItsPage) {
  start_sign_in("", 200, "{}");  // the browser never comes back
  // The first page must have been opened before the second click, or there would be nothing to
  // bring back.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !browser->opened().empty(); }));
  call("start_google_signin");
  // Taken right after the call, so reopening has to happen before the method returns.
  const auto urls = browser->opened();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], urls[1]) << "one flow, one server, one challenge";

  // Closing the window ends the wait at once; the page is told nothing more.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(api->shutdown(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_TRUE(page_calls({"googleSignInSuccess", "googleSignInError"}).empty());
  // The flow's own callback server is found through the port in its redirect address; no answer
  // there shows that it has closed.
  const int port = stand_in::port_of(stand_in::query_value(urls[0], "redirect_uri"));
  EXPECT_EQ(stand_in::browser_get(port, "/callback?code=x"), std::nullopt);
}

TEST_F(VellumorApiSignIn, ThePageCanCancelAWaitingSignIn) {
  {
    // With nothing waiting, a cancel only logs and does not throw.
    stand_in::LogCapture log;
    call("cancel_google_signin");
    EXPECT_TRUE(log.has_line("gui.webview_app - INFO - No Google sign-in to cancel"));
  }
  start_sign_in("", 200, "{}");  // the browser never comes back
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !browser->opened().empty(); }));
  ASSERT_EQ(browser->opened().size(), 1u);

  const auto asked = std::chrono::steady_clock::now();
  call("cancel_google_signin");
  // Unlike closing the window, a cancel by the page is answered with one error call.
  EXPECT_EQ(wait_for({"googleSignInSuccess", "googleSignInError"}), Scripts{R"(googleSignInError("Sign-in cancelled"))"});
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  const int port = stand_in::port_of(stand_in::query_value(browser->opened()[0], "redirect_uri"));
  EXPECT_EQ(stand_in::browser_get(port, "/callback?code=x"), std::nullopt);

  // The next click starts a new sign-in rather than bringing the cancelled one's page back.
  call("start_google_signin");
  ASSERT_TRUE(vellumor::testing::eventually([&] { return browser->opened().size() >= 2; }));
  ASSERT_EQ(browser->opened().size(), 2u);
  // Equal addresses would mean that the cancelled flow had been brought back.
  EXPECT_NE(browser->opened()[0], browser->opened()[1]);
}

TEST_F(VellumorApiSignIn, ASignInAfterAnEndedOneStartsAfresh) {
  start_sign_in("error=access_denied", 200, "{}");
  ASSERT_EQ(wait_for({"googleSignInError"}).size(), 1u);
  // The flow forgets itself just before it reports; give it that moment.
  for (int i = 0; i < 100 && browser->opened().size() < 2; ++i) {
    // Tried up to 100 times, 20 ms apart, so the test gives up after about two seconds.
    call("start_google_signin");
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(browser->opened().size(), 2u);
  EXPECT_NE(browser->opened()[0], browser->opened()[1]) << "a new flow has a new challenge";
}

// Progress calls strictly between 0 and 100 vary with how the body arrives; they must rise.
Scripts without_intermediate_progress(const Scripts& calls) {
  Scripts kept;
  // Starts below zero so that a first report of 0 passes.
  int last = -1;
  for (const auto& script : calls) {
    if (script.starts_with("updateDownloadProgress(")) {
      // The function name and its bracket take 23 characters; stoi then reads up to the closing
      // bracket, so 42) gives 42.
      const int percent = std::stoi(script.substr(23));
      // Equal neighbours pass, since blocks can round to the same percentage; a fall fails.
      EXPECT_GE(percent, last) << script;
      last = percent;
      // Repeated calls with 0 or 100 are kept, so a doubled start or end would show in the
      // comparison.
      if (percent != 0 && percent != 100) continue;
    }
    kept.push_back(script);
  }
  return kept;
}

// A published release and a simulated macOS with stand-in tools.
class VellumorApiInstall : public VellumorApiServices {
 protected:
  // Builds a mounted image and an installed application as plain folders, with scripts in place of
  // the system tools. The application in the image and the installed one carry the same signer
  // text.
  VellumorApiInstall() : tools(dir / "bin"), mount(dir / "Volumes" / "Vellumor 2.0") {
    dir.write("Volumes/Vellumor 2.0/Vellumor.app/Contents/Info.plist", stand_in::info_plist("2.0.0"));
    dir.write("Volumes/Vellumor 2.0/Vellumor.app/Contents/signer", "ABCDE12345");
    dir.write("Applications/Vellumor.app/Contents/signer", "ABCDE12345");
    // Each download has a folder of its own: hdiutil info names the image that was attached.
    const std::string attached = stand_in::sh_literal((dir / "attached").string());
    // The script keeps the image path from attach in a file and prints it for info along with the
    // mount folder. If the file attach_fails exists, attach fails instead. Other subcommands, such
    // as detach, simply succeed.
    tools.write("hdiutil", "case \"$1\" in\n  attach) [ -f " + stand_in::sh_literal((dir / "attach_fails").string()) +
                               " ] && { echo 'attach failed' >&2; exit 1; }\n    printf '%s' \"$2\" > " + attached +
                               " ;;\n  info) printf 'image-path : %s\\n/dev/disk4s1\\tApple_HFS\\t%s\\n' \"$(cat " + attached + ")\" " +
                               stand_in::sh_literal(mount.string()) + " ;;\nesac\nexit 0");
    tools.write("codesign", stand_in::kCodesignStandIn);
    tools.write("plutil", stand_in::kPlutilStandIn);
    tools.write("osascript", "exit 0");
    tools.write("open", "exit 0");
    // Usable in the constructor body because the server member has already been built by its
    // initializer.
    publish(R"({"version": "2.0.0", "download_url": ")" + server.url("/Vellumor-2.0.dmg") + R"("})",
            Reply{http_reply(200, std::string(20000, 'd'))});

    settings.update_check.update_url = server.url("/updates.json");
    // Tools, downloads, applications and volumes all point into the temporary folder, so the
    // machine's own are not touched.
    settings.installer.tool_search_path = tools.search_path();
    settings.installer.download_folder = dir.path();
    settings.installer.applications_folder = dir / "Applications";
    settings.installer.volumes_folder = dir / "Volumes";
    settings.installer.running_bundle = dir / "Applications" / "Vellumor.app";
    settings.installer.loopback_http_allowed = true;  // the stand-in server
    settings.installer.download_timeout = 2s;
    settings.installer.relaunch_pause = 0ms;
    // Only records the status; really exiting would end the test program.
    settings.installer.exit_process = [this](int status) {
      std::lock_guard lock(mutex);
      exit_statuses.push_back(status);
    };
  }

  // Stops the installation jobs before the stand-ins they use go.
  ~VellumorApiInstall() override { api.reset(); }

  void publish(std::string manifest, Reply image) {
    // The server may be reading both values on its own thread, so they change together under the
    // lock.
    std::lock_guard lock(mutex);
    manifest_ = std::move(manifest);
    image_ = std::move(image);
  }

  Scripts install() {
    // Done on every use, because renew_api leaves the API without settings.
    api->set_service_settings(settings);
    call("download_and_install_update");
    // Waits for either ending; an installation that never ends gives an empty list after 10 s.
    return wait_for({"updateInstallComplete", "updateInstallError"});
  }

  Scripts install_calls() {
    return page_calls({"updateDownloadProgress", "updateInstallStarted", "updateInstallComplete", "updateInstallError"});
  }

  std::vector<int> exits() {
    std::lock_guard lock(mutex);
    return exit_statuses;
  }

  Reply serve(const stand_in::ReceivedRequest& request) {
    // Returns a copy of the reply made under the lock, so a later publish does not change one
    // being sent.
    std::lock_guard lock(mutex);
    if (request.target == "/updates.json") return Reply{http_reply(200, manifest_)};
    if (request.target == "/Vellumor-2.0.dmg") return image_;
    return Reply{http_reply(404, "")};
  }

  // Comes first because the tools and the mount folder are initialized from it.
  stand_in::TempDir dir;
  stand_in::StandInTools tools;
  fs::path mount;
  std::string manifest_;
  Reply image_;
  std::vector<int> exit_statuses;
  // Declared last so that it goes first, while the replies its handler reads still exist.
  LoopbackServer server{[this](const stand_in::ReceivedRequest& request) { return serve(request); }};
};

TEST_F(VellumorApiInstall, InstallsTheManifestsNewerReleaseAndRelaunches) {
  ASSERT_EQ(install(), Scripts{"updateInstallComplete()"});
  // The exit is requested after the page has been told of the end, so it needs a wait of its own.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !exits().empty(); }));
  EXPECT_EQ(exits(), std::vector<int>{0});
  EXPECT_EQ(without_intermediate_progress(install_calls()),
            (Scripts{"updateDownloadProgress(0)", "updateDownloadProgress(100)", "updateInstallStarted()",
                     "updateInstallComplete()"}));
  EXPECT_GE(page_calls({"updateDownloadProgress"}).size(), 4u) << "one call per block of the 20000 bytes";
  ASSERT_TRUE(vellumor::testing::eventually([&] { return tools.calls().size() >= 8; }));  // open is not waited for
  const auto calls = tools.calls();
  std::vector<std::string> programs;
  // Keeps the program and its first argument, so a call to hdiutil with attach and more becomes
  // hdiutil attach.
  for (const auto& c : calls) programs.push_back(c.front() + (c.size() > 1 ? " " + c[1] : ""));
  // The order matters: the signature and version in the image are checked before anything is
  // copied, and the image is detached before the new application is opened.
  EXPECT_EQ(programs, (std::vector<std::string>{"codesign -d", "hdiutil attach", "hdiutil info", "codesign --verify",
                                                "plutil -extract", "osascript -e", "hdiutil detach", "open -n"}));
  // The relaunch names the installed bundle, not the one in the image.
  EXPECT_EQ(calls.back().back(), (dir / "Applications" / "Vellumor.app").string());
}

TEST_F(VellumorApiInstall, EveryFailureEndsInOneErrorCall) {
  const std::string image_url = server.url("/Vellumor-2.0.dmg");
  const Reply image{http_reply(200, std::string(20000, 'd'))};
  const std::string manifest = R"({"version": "2.0.0", "download_url": ")" + image_url + R"("})";
  struct Case {
    std::string name;
    std::string manifest;
    Reply image;
    bool attach_fails;
    // The complete list of calls expected, without the percentages between 0 and 100.
    Scripts page_calls;
    std::string bundle_version = "2.0.0";  // of the bundle in the image
  };
  const std::string older = R"({"version": "0.9.9", "download_url": ")" + image_url + R"("})";
  // The leading v is ignored in the comparison but kept in the message.
  const std::string same = R"({"version": "v1.0.0", "download_url": ")" + image_url + R"("})";
  // A version that is not text counts as not newer, while a missing or unusable address counts as
  // no update information. The short image announces 16384 bytes and sends 8192, so half of it
  // arrives and the download must not be accepted.
  const std::vector<Case> cases = {
      {"no manifest", "not json", image, false, {R"(updateInstallError("Could not get update information"))"}},
      {"older version", older, image, false,
       {R"(updateInstallError("Version 0.9.9 is not newer than the running version 1.0.0"))"}},
      {"same version", same, image, false,
       {R"(updateInstallError("Version v1.0.0 is not newer than the running version 1.0.0"))"}},
      {"version not text", R"({"version": null, "download_url": ")" + image_url + R"("})", image, false,
       {R"(updateInstallError("Version null is not newer than the running version 1.0.0"))"}},
      {"no address", R"({"version": "9.0.0", "download_url": ""})", image, false,
       {R"(updateInstallError("Could not get update information"))"}},
      {"address not text", R"({"version": "9.0.0", "download_url": null})", image, false,
       {R"(updateInstallError("Could not get update information"))"}},
      {"image missing", manifest, Reply{http_reply(404, "")}, false,
       {"updateDownloadProgress(0)", R"(updateInstallError("Download failed"))"}},
      {"image cut short", manifest, Reply{"HTTP/1.1 200 OK\r\nContent-Length: 16384\r\n\r\n" + std::string(8192, 'd')}, false,
       {"updateDownloadProgress(0)", R"(updateInstallError("Download failed"))"}},
      {"image does not attach", manifest, image, true,
       {"updateDownloadProgress(0)", "updateDownloadProgress(100)", "updateInstallStarted()",
        R"(updateInstallError("Installation cancelled or failed"))"}},
      // The manifest names a newer release than the image holds.
      {"image holds an older build", manifest, image, false,
       {"updateDownloadProgress(0)", "updateDownloadProgress(100)", "updateInstallStarted()",
        R"(updateInstallError("Installation cancelled or failed"))"},
       "0.9.9"},
  };
  for (const auto& c : cases) {
    renew_api();
    publish(c.manifest, c.image);
    // Removes the marker of an earlier case; it is no error if there is none.
    fs::remove(dir / "attach_fails");
    if (c.attach_fails) dir.write("attach_fails");
    // Written for each case, so a version left by the case before cannot decide the result.
    dir.write("Volumes/Vellumor 2.0/Vellumor.app/Contents/Info.plist", stand_in::info_plist(c.bundle_version));
    // The server lives through all the cases, so only requests from this index on belong to the
    // current one.
    const std::size_t requests = server.requests().size();
    install();
    // Waits for the jobs to end, so a second error call could not arrive after the comparison.
    EXPECT_TRUE(api->shutdown(5s)) << c.name;
    EXPECT_EQ(without_intermediate_progress(install_calls()), c.page_calls) << c.name;
    // A release that is not newer is not even downloaded.
    if (c.page_calls.size() == 1) {
      for (std::size_t i = requests; i < server.requests().size(); ++i) {
        EXPECT_NE(server.requests()[i].target, "/Vellumor-2.0.dmg") << c.name;
      }
    }
  }
  // Checked once for all the cases: a failed installation must leave the application running.
  EXPECT_TRUE(exits().empty());
}

TEST_F(VellumorApiInstall, OneInstallationAtATimeAndAStopEndsItsDownload) {
  // The image's head arrives, then nothing for a long while.
  publish(R"({"version": "2.0.0", "download_url": ")" + server.url("/Vellumor-2.0.dmg") + R"("})",
          Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", 0ms, false, 30s});
  // Longer than the test may take, so the download cannot end through its own timeout.
  settings.installer.download_timeout = 60s;
  api->set_service_settings(settings);
  stand_in::LogCapture log;
  call("download_and_install_update");
  // The first report of progress shows that the installation is under way before the second
  // request is made.
  wait_for({"updateDownloadProgress"});
  call("download_and_install_update");
  // Gives a wrongly started second installation time to show itself in the page calls or the
  // server's requests.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(install_calls(), Scripts{"updateDownloadProgress(0)"});
  EXPECT_TRUE(log.has_line("gui.webview_app - INFO - An update installation is already running"));
  int downloads = 0;
  for (const auto& request : server.requests()) downloads += request.target == "/Vellumor-2.0.dmg" ? 1 : 0;
  EXPECT_EQ(downloads, 1);

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(api->shutdown(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms);
  // A stop by shutdown is logged but not reported to the page as a failure.
  EXPECT_EQ(install_calls(), Scripts{"updateDownloadProgress(0)"});
  EXPECT_TRUE(log.has_line("utils.auto_updater - INFO - Download stopped"));
}

}  // namespace
}  // namespace vellumor::gui
