/*
 * Drives the OAuth callback server over real loopback sockets and checks the page it answers, the
 * result it hands to the waiting caller and the lines it logs. A test builds a server on port 0,
 * starts it, and only then reads port() and state(), since the system picks the port and a new
 * start makes a new state. A GET that brings the state back settles the callback, which
 * wait_for_callback returns; a request without it is answered but leaves the wait open. The last
 * test looks at the HTML pages alone, without a server.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "services/oauth_pages.h"
#include "services/oauth_server.h"
#include "support/log_capture.h"
#include "support/eventually.h"

namespace vellumor::services {
namespace {

using namespace std::chrono_literals;
using testing::browser_get;
using testing::raw_exchange;

// The target with every "{state}" replaced by the server's state.
std::string with_state(std::string target, const OAuthServer& server) {
  // Every pass searches from the beginning, so the loop ends because the inserted state does not
  // itself hold the placeholder, whose length is the 7. Call this after start(): a target built
  // earlier carries a state that the next start replaces.
  for (std::size_t at; (at = target.find("{state}")) != std::string::npos;) target.replace(at, 7, server.state());
  return target;
}

TEST(OAuthServer, CallbackQueriesDecideTheStateAndThePage) {
  struct Case {
    std::string target;
    std::optional<std::string> code;
    std::optional<std::string> error;
    std::string page_text;
  };
  // The rows fix the order of choice: a non-empty code wins over an error, a non-empty
  // error_description wins over the error name, and an empty code counts as none. Values are
  // form-decoded first, so 4%2F0AbC becomes 4/0AbC and The+user becomes "The user". With neither
  // code nor error the page reports a failure, yet both result fields stay empty. The path plays
  // no part, as /somewhere/else shows.
  const Case cases[] = {
      {"/callback?code=4%2F0AbC&scope=email&state={state}", "4/0AbC", std::nullopt, "Sign In Successful"},
      {"/callback?state={state}&error=x&code=C1", "C1", std::nullopt, "You can close this window and return to vellumor."},
      {"/callback?error=access_denied&state={state}", std::nullopt, "access_denied", "<p>access_denied</p>"},
      {"/callback?error=access_denied&error_description=The+user+said+no&state={state}", std::nullopt, "The user said no",
       "<p>The user said no</p>"},
      {"/callback?error=access_denied&error_description=&state={state}", std::nullopt, "access_denied",
       "<p>access_denied</p>"},
      {"/callback?error=%3Cb%3E%26%22%27&state={state}", std::nullopt, "<b>&\"'", "<p>&lt;b&gt;&amp;&quot;&#x27;</p>"},
      {"/callback?code=&state={state}", std::nullopt, std::nullopt, "<p>No authorization code received</p>"},
      {"/callback?state={state}", std::nullopt, std::nullopt, "Sign In Failed"},
      {"/somewhere/else?code=X&state={state}#frag", "X", std::nullopt, "Sign In Successful"},
  };
  for (const auto& c : cases) {
    // A new server for each row, because an accepted callback closes the port for good until the
    // next start.
    OAuthServer server(0);
    server.start();
    const auto port = server.port();
    const auto answer = browser_get(port, with_state(c.target, server));
    ASSERT_TRUE(answer.has_value()) << c.target;
    EXPECT_TRUE(answer->starts_with("HTTP/1.0 200 OK\r\n")) << *answer;
    EXPECT_NE(answer->find("\r\nContent-type: text/html\r\n"), std::string::npos);
    // An HTTP/1.0 answer may leave out its length: the client reads until the connection closes.
    EXPECT_EQ(answer->find("Content-Length"), std::string::npos);
    EXPECT_NE(answer->find(c.page_text), std::string::npos) << c.target << "\n" << *answer;
    // The clock starts after the answer is in, so the wait below should find its result ready.
    // Taking under 1 s of the 5 s allowed shows that it was woken and did not run out its time.
    const auto started = std::chrono::steady_clock::now();
    const CallbackResult result = server.wait_for_callback(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the answered GET must wake the wait";
    EXPECT_EQ(result.auth_code, c.code) << c.target;
    EXPECT_EQ(result.error, c.error) << c.target;
    // The callback is in: the port refuses from now on.
    EXPECT_EQ(raw_exchange(port, with_state("GET /callback?code=late&state={state} HTTP/1.0\r\n\r\n", server)),
              std::nullopt);
    // The result is kept, not handed over once: a second wait with no time to spare still returns
    // the same code.
    EXPECT_EQ(server.wait_for_callback(0s).auth_code, c.code);
  }
}

TEST(OAuthServer, EachStartHasAFreshUnguessableState) {
  OAuthServer server(0);
  server.start();
  const std::string first = server.state();
  // The second start comes without a stop in between, so a running server must accept it and
  // replace its state.
  server.start();
  EXPECT_EQ(first.size(), 43u);
  EXPECT_EQ(server.state().size(), 43u);
  EXPECT_NE(server.state(), first);
}

// Anything on the machine may reach the port before the browser does: what does not bring the
// state back is answered, and the wait goes on for the browser's own callback.
TEST(OAuthServer, RequestsWithoutTheStateLeaveTheWaitGoing) {
  struct Case {
    std::string request;
    std::string status_line;  // empty: no answer at all
    std::string page_text;
  };
  // The rows fall into groups. A well-formed GET with a missing, wrong or empty state gets 400 and
  // the failure page, even for /favicon.ico. A method other than an upper-case GET gets 501, so
  // "get" is refused too. A malformed request line gets 400 whatever its method, which is why
  // "POST /callback" without a version is not a 501. So does a line of 70000 bytes that never
  // ends.
  const Case cases[] = {
      {"GET /callback?code=forged HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n",
       "This answer does not belong to the sign-in in progress"},
      {"GET /callback?code=forged&state=guess HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n",
       "This answer does not belong to the sign-in in progress"},
      {"GET /callback?error=access_denied&state= HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "Sign In Failed"},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "Sign In Failed"},
      {"POST /callback?code=X HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.0 501 ", ""},
      {"HEAD /callback?code=X HTTP/1.1\r\n\r\n", "HTTP/1.0 501 ", ""},
      {"get /callback?code=X HTTP/1.1\r\n\r\n", "HTTP/1.0 501 ", ""},
      {"GET /callback?code=X SPDY/3\r\n\r\n", "HTTP/1.0 400 ", ""},
      {"GET\r\n\r\n", "HTTP/1.0 400 ", ""},
      {"POST /callback\r\n\r\n", "HTTP/1.0 400 ", ""},
      {"GET /a /b HTTP/1.0\r\n\r\n", "HTTP/1.0 400 ", ""},
      {std::string(70000, 'A'), "HTTP/1.0 400 ", ""},
      {"", "", ""},  // a connection closed without a request: no answer at all
  };
  // One server takes all the rows in turn, so a row that wrongly settled the callback would show
  // in the checks after it and would close the port to the rows that follow.
  OAuthServer server(0);
  server.start();
  const auto port = server.port();
  for (const auto& c : cases) {
    const auto answer = c.request.empty() ? raw_exchange(port, "", true) : raw_exchange(port, c.request);
    // In these tests nullopt stands for a refused port. The empty request must therefore still
    // give a value, which shows that the server was listening.
    ASSERT_TRUE(answer.has_value()) << c.request.substr(0, 40);
    if (!c.request.empty()) {
      EXPECT_TRUE(answer->starts_with(c.status_line)) << c.request.substr(0, 40) << " -> " << *answer;
      // An empty page_text is found at position 0 of any answer, so those rows check the status
      // line alone.
      EXPECT_NE(answer->find(c.page_text), std::string::npos) << c.request.substr(0, 40) << " -> " << *answer;
    }
    // The answer to HEAD must stop after its headers. The 4 skips the blank line itself; if that
    // line were absent, npos + 4 would wrap round to 3 and the leftover text would fail the check.
    if (c.request.starts_with("HEAD")) {
      EXPECT_EQ(answer->substr(answer->find("\r\n\r\n") + 4), "");
    }
    // A wait of 0 s only looks at what is there, so it can follow each row without slowing the
    // test.
    const CallbackResult result = server.wait_for_callback(0s);
    EXPECT_EQ(result.auth_code, std::nullopt) << c.request.substr(0, 40);
    EXPECT_EQ(result.error, std::nullopt) << c.request.substr(0, 40);
  }
  const auto answer = browser_get(port, with_state("/callback?code=real&state={state}", server));
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->find("Sign In Successful"), std::string::npos);
  EXPECT_EQ(server.wait_for_callback(1s).auth_code, "real");
}

TEST(OAuthServer, AForgedAnswerIsLoggedWithoutItsQuery) {
  // Declared before the server and so destroyed after it: the capture is still in place while the
  // server shuts down.
  testing::LogCapture log;
  OAuthServer server(0);
  server.start();
  // A wrong state and an absent one are logged with different words, so both are sent. The same
  // code goes with each, and the last check searches the whole log for it.
  browser_get(server.port(), "/callback?code=someone-elses-code&state=guess");
  browser_get(server.port(), "/callback?code=someone-elses-code");
  EXPECT_TRUE(log.has_line("utils.oauth_server - WARNING - Ignored a request to the OAuth callback server with another state"));
  EXPECT_TRUE(log.has_line("utils.oauth_server - WARNING - Ignored a request to the OAuth callback server without a state"));
  EXPECT_FALSE(log.contains("someone-elses-code"));
}

// A browser opens spare connections ahead of need, and other programs may open some and send
// nothing: none of them keeps the callback out.
TEST(OAuthServer, IdleConnectionsDoNotKeepTheCallbackOut) {
  OAuthServer server(0);
  server.start();
  // Holding the connections here keeps them open through the callback and the stop below; a
  // descriptor left in the loop would close at the end of its pass.
  std::vector<platform::UniqueFd> idle;
  for (int i = 0; i < 20; ++i) {
    platform::UniqueFd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = testing::loopback_address(server.port());
    ASSERT_EQ(::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    idle.push_back(std::move(connection));
  }
  // One that sends half a request and one that has its answer but never closes.
  ASSERT_GT(::send(idle[18].get(), "GET /callback?co", 16, MSG_NOSIGNAL), 0);
  ASSERT_GT(::send(idle[19].get(), "GET /favicon.ico HTTP/1.1\r\n\r\n", 30, MSG_NOSIGNAL), 0);
  // Gives the server time to take up the idle connections first, so that the callback really
  // arrives behind them.
  std::this_thread::sleep_for(100ms);
  const auto answer = browser_get(server.port(), with_state("/callback?code=real&state={state}", server));
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->find("Sign In Successful"), std::string::npos);
  EXPECT_EQ(server.wait_for_callback(1s).auth_code, "real");
  // The idle connections are still open here, so this also shows that stop() does not wait for
  // clients to close.
  const auto asked = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

TEST(OAuthServer, AConnectionThatFailsIsLoggedWithItsReason) {
  testing::LogCapture log;
  OAuthServer server(0);
  server.start();
  {
    // The socket lives only in this block. The closing brace closes it, so the linger option has
    // to be set before that.
    platform::UniqueFd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = testing::loopback_address(server.port());
    ASSERT_EQ(::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_GT(::send(connection.get(), "GET /callback?co", 16, MSG_NOSIGNAL), 0);
    // Lets the server read the half request first, so that the reset meets a connection it is
    // already waiting on.
    std::this_thread::sleep_for(100ms);
    // Closed with a reset rather than an orderly end.
    const linger reset{1, 0};
    // Lingering switched on with a time of 0 makes close() send a reset, which the server's next
    // read sees as errno 104, ECONNRESET on Linux.
    ASSERT_EQ(::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  }
  // The server logs from its own side some time after the close, so the test waits for the start
  // of the message before it compares the whole line.
  EXPECT_TRUE(testing::eventually([&] { return log.contains("A connection to the OAuth callback server failed: "); }));
  EXPECT_TRUE(log.has_line("utils.oauth_server - WARNING - A connection to the OAuth callback server failed: [Errno 104] "
                           "Connection reset by peer"))
      << log.text();
  // And the server goes on.
  EXPECT_TRUE(browser_get(server.port(), with_state("/callback?code=real&state={state}", server)).has_value());
  EXPECT_EQ(server.wait_for_callback(1s).auth_code, "real");
}

TEST(OAuthServer, StopUnblocksTheWaitingServerAndFreesThePort) {
  testing::LogCapture log;
  OAuthServer server(0);
  server.start();
  const auto port = server.port();
  EXPECT_TRUE(log.has_line("utils.oauth_server - INFO - OAuth callback server started on port " + std::to_string(port)));
  EXPECT_EQ(server.redirect_uri(), "http://127.0.0.1:" + std::to_string(port) + "/callback");

  // A second server cannot take the port while the first listens.
  OAuthServer rival(port);
  // The rival asks for a fixed port, not 0, so the bind must fail. start() then both logs the
  // system's reason and throws, and the first server goes on undisturbed.
  EXPECT_THROW(rival.start(), std::runtime_error);
  EXPECT_TRUE(log.contains("utils.oauth_server - ERROR - Failed to start OAuth server: [Errno 98] Address already in use"));

  const auto asked = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  // Nullopt means that nothing listens any more, so stop() has closed the listening socket by the
  // time it returns.
  EXPECT_EQ(raw_exchange(port, "GET /callback?code=X HTTP/1.0\r\n\r\n"), std::nullopt);
  server.stop();  // twice does no harm

  // The port binds again at once, and a restarted server starts from a clear state.
  OAuthServer again(port);
  again.start();
  EXPECT_TRUE(browser_get(port, with_state("/callback?code=first&state={state}", again)).has_value());
  EXPECT_EQ(again.wait_for_callback(1s).auth_code, "first");
  // This start follows a finished callback. The zero wait after it must find no code, or a second
  // sign-in would be given the "first" of the one before.
  again.start();
  EXPECT_EQ(again.wait_for_callback(0s).auth_code, std::nullopt);
}

TEST(OAuthServer, StopEndsAConnectionThatSendsNothing) {
  OAuthServer server(0);
  server.start();
  const auto port = server.port();
  platform::UniqueFd idle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = testing::loopback_address(port);
  ASSERT_EQ(::connect(idle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Without this pause stop() might run before the server has taken the connection, and the case
  // of a read that waits for bytes would not be met.
  std::this_thread::sleep_for(100ms);
  const auto asked = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

// Covers the two ways a wait ends without a callback: its time runs out, and not before the full
// 200 ms, or the stop token passed to it is triggered.
TEST(OAuthServer, WaitEndsOnItsTimeOrOnAStop) {
  OAuthServer server(0);
  server.start();
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.wait_for_callback(200ms).auth_code);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

  std::stop_source stop;
  // The wait runs on a thread of its own so that this one can request the stop. A future from
  // std::async blocks in its destructor, so a wait that ignored the token would hold the test for
  // the rest of its 60 s after the check has failed.
  auto waiting = std::async(std::launch::async, [&] { return server.wait_for_callback(60s, stop.get_token()); });
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  EXPECT_EQ(waiting.wait_for(1s), std::future_status::ready);
}

// The ampersands that the escaping adds must not be escaped again: "<" becomes "&lt;", not
// "&amp;lt;". error_page escapes its text itself, so callers hand it the raw error.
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
