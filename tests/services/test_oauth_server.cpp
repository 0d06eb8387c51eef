#include <gtest/gtest.h>

#include <future>

#include "loopback_server.h"
#include "services/oauth_pages.h"
#include "services/oauth_server.h"
#include "support/log_capture.h"

namespace vellumor::services {
namespace {

using namespace std::chrono_literals;
using testing::browser_get;
using testing::raw_exchange;

// A free port that nothing listens on once this returns.
std::uint16_t started_port(OAuthServer& server) {
  server.start();
  return server.port();
}

TEST(OAuthServer, CallbackQueriesDecideTheStateAndThePage) {
  struct Case {
    std::string target;
    std::optional<std::string> code;
    std::optional<std::string> error;
    std::string page_text;
  };
  const Case cases[] = {
      {"/callback?code=4%2F0AbC&scope=email", "4/0AbC", std::nullopt, "Sign In Successful"},
      {"/callback?error=x&code=C1", "C1", std::nullopt, "You can close this window and return to vellumor."},
      {"/callback?error=access_denied", std::nullopt, "access_denied", "<p>access_denied</p>"},
      {"/callback?error=access_denied&error_description=The+user+said+no", std::nullopt, "The user said no",
       "<p>The user said no</p>"},
      {"/callback?error=access_denied&error_description=", std::nullopt, "access_denied", "<p>access_denied</p>"},
      {"/callback?error=%3Cb%3E%26%22%27", std::nullopt, "<b>&\"'", "<p>&lt;b&gt;&amp;&quot;&#x27;</p>"},
      {"/callback?code=", std::nullopt, std::nullopt, "<p>No authorization code received</p>"},
      {"/callback", std::nullopt, std::nullopt, "Sign In Failed"},
      {"/somewhere/else?code=X#frag", "X", std::nullopt, "Sign In Successful"},
  };
  for (const auto& c : cases) {
    OAuthServer server(0);
    const auto port = started_port(server);
    const auto answer = browser_get(port, c.target);
    ASSERT_TRUE(answer.has_value()) << c.target;
    EXPECT_TRUE(answer->starts_with("HTTP/1.0 200 OK\r\n")) << *answer;
    EXPECT_NE(answer->find("\r\nContent-type: text/html\r\n"), std::string::npos);
    EXPECT_EQ(answer->find("Content-Length"), std::string::npos);
    EXPECT_NE(answer->find(c.page_text), std::string::npos) << c.target << "\n" << *answer;
    const auto started = std::chrono::steady_clock::now();
    const CallbackResult result = server.wait_for_callback(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the answered GET must wake the wait";
    EXPECT_EQ(result.auth_code, c.code) << c.target;
    EXPECT_EQ(result.error, c.error) << c.target;
    // One request only: the port refuses from now on.
    EXPECT_EQ(raw_exchange(port, "GET /callback?code=late HTTP/1.0\r\n\r\n"), std::nullopt);
    EXPECT_EQ(server.wait_for_callback(0s).auth_code, c.code);
  }
}

TEST(OAuthServer, OtherRequestsEndTheServerWithoutWakingTheWait) {
  struct Case {
    std::string request;
    std::string status_line;  // empty: no answer at all
  };
  const Case cases[] = {
      {"POST /callback?code=X HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.0 501 "},
      {"HEAD /callback?code=X HTTP/1.1\r\n\r\n", "HTTP/1.0 501 "},
      {"get /callback?code=X HTTP/1.1\r\n\r\n", "HTTP/1.0 501 "},
      {"GET /callback?code=X SPDY/3\r\n\r\n", "HTTP/1.0 400 "},
      {"GET\r\n\r\n", "HTTP/1.0 400 "},
      {"POST /callback\r\n\r\n", "HTTP/1.0 400 "},
      {"GET /a /b HTTP/1.0\r\n\r\n", "HTTP/1.0 400 "},
      {std::string(70000, 'A'), "HTTP/1.0 400 "},
      {"", ""},  // a connection closed without a request: no answer at all
  };
  for (const auto& c : cases) {
    OAuthServer server(0);
    const auto port = started_port(server);
    const auto answer = c.request.empty() ? raw_exchange(port, "", true) : raw_exchange(port, c.request);
    ASSERT_TRUE(answer.has_value());
    if (!c.request.empty()) {
      EXPECT_TRUE(answer->starts_with(c.status_line)) << c.request.substr(0, 40) << " -> " << *answer;
    }
    if (c.request.starts_with("HEAD")) {
      EXPECT_EQ(answer->substr(answer->find("\r\n\r\n") + 4), "");
    }
    const CallbackResult result = server.wait_for_callback(300ms);
    EXPECT_EQ(result.auth_code, std::nullopt);
    EXPECT_EQ(result.error, std::nullopt);
    for (int i = 0; i < 50 && raw_exchange(port, "GET /callback?code=late HTTP/1.0\r\n\r\n"); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(raw_exchange(port, "GET /callback?code=late HTTP/1.0\r\n\r\n"), std::nullopt) << "the server must be gone";
  }
}

TEST(OAuthServer, StopUnblocksTheWaitingServerAndFreesThePort) {
  testing::LogCapture log;
  OAuthServer server(0);
  const auto port = started_port(server);
  EXPECT_TRUE(log.has_line("utils.oauth_server - INFO - OAuth callback server started on port " + std::to_string(port)));
  EXPECT_EQ(server.redirect_uri(), "http://127.0.0.1:" + std::to_string(port) + "/callback");

  // A second server cannot take the port while the first listens.
  OAuthServer rival(port);
  EXPECT_THROW(rival.start(), std::runtime_error);
  EXPECT_TRUE(log.contains("utils.oauth_server - ERROR - Failed to start OAuth server: [Errno 98] Address already in use"));

  const auto asked = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(raw_exchange(port, "GET /callback?code=X HTTP/1.0\r\n\r\n"), std::nullopt);
  server.stop();  // twice does no harm

  // The port binds again at once, and a restarted server starts from a clear state.
  OAuthServer again(port);
  again.start();
  EXPECT_TRUE(browser_get(port, "/callback?code=first").has_value());
  EXPECT_EQ(again.wait_for_callback(1s).auth_code, "first");
  again.start();
  EXPECT_EQ(again.wait_for_callback(0s).auth_code, std::nullopt);
}

TEST(OAuthServer, StopEndsAConnectionThatSendsNothing) {
  OAuthServer server(0);
  const auto port = started_port(server);
  platform::UniqueFd idle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = testing::loopback_address(port);
  ASSERT_EQ(::connect(idle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::this_thread::sleep_for(100ms);
  const auto asked = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

TEST(OAuthServer, WaitEndsOnItsTimeOrOnAStop) {
  OAuthServer server(0);
  server.start();
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.wait_for_callback(200ms).auth_code);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

  std::stop_source stop;
  auto waiting = std::async(std::launch::async, [&] { return server.wait_for_callback(60s, stop.get_token()); });
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  EXPECT_EQ(waiting.wait_for(1s), std::future_status::ready);
}

TEST(OAuthPages, EscapeTheErrorText) {
  EXPECT_EQ(html_escape("a<b>&\"'c"), "a&lt;b&gt;&amp;&quot;&#x27;c");
  const std::string page = error_page("<script>");
  EXPECT_NE(page.find("<title>Sign In Failed</title>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("Please close this window and try again."), std::string::npos);
  EXPECT_NE(success_page().find("<circle cx=\"12\" cy=\"12\" r=\"10\"/>"), std::string::npos);
}

}  // namespace
}  // namespace vellumor::services
