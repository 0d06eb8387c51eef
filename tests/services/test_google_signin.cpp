#include <gtest/gtest.h>

#include <future>

#include "services/google_signin.h"
#include "services/pkce.h"
#include "signin_stand_ins.h"
#include "support/log_capture.h"
#include "support/eventually.h"

namespace vellumor::services {
namespace {

using namespace std::chrono_literals;
using testing::FakeBrowser;
using testing::http_reply;
using testing::LogCapture;
using testing::LoopbackServer;
using testing::Reply;

// No secret of a sign-in may show in a log line or in what the page is told.
void expect_no_secrets(const std::string& text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    // An empty string is found at position 0 of any text, so it would count as leaked. It does
    // occur: verifier_sent returns one when no token request was made.
    if (!secret.empty()) {
      EXPECT_EQ(text.find(secret), std::string::npos) << "'" << secret << "' leaked into:\n" << text;
    }
  }
}

// The code as a JSON string may write it: the slash escaped.
std::string json_escaped(std::string text) {
  // After the insert, at is the backslash and at + 1 the slash, so the search resumes at at + 2;
  // otherwise it would find the same slash forever. "4/0" becomes "4\/0" and the next search
  // starts at the "0".
  for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2)) text.insert(at, "\\");
  return text;
}

// Reads the verifier from the first token request, or gives an empty string if there was none. The
// "?" in front makes the form body look like the query of an address, which is what query_value is
// given elsewhere.
std::string verifier_sent(const LoopbackServer& token_server) {
  const auto requests = token_server.requests();
  return requests.empty() ? std::string() : testing::query_value("?" + requests.front().body, "code_verifier");
}

TEST(GoogleSignIn, AuthorizationAddressAndTokenRequestFields) {
  SignInSettings settings;
  settings.client_id = "id 1";
  settings.client_secret = "s";
  settings.authorization_endpoint = "https://accounts.google.com/o/oauth2/v2/auth";
  // The challenge and state use "-" and "_" on purpose: both come through unescaped, while the
  // space in the client id becomes "+".
  EXPECT_EQ(GoogleSignIn::authorization_url(settings, "http://127.0.0.1:8547/callback", "CH-_", "ST-_"),
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=id+1&redirect_uri=http%3A%2F%2F127.0.0.1%3A8547"
            "%2Fcallback&response_type=code&scope=email+profile+openid&code_challenge=CH-_&code_challenge_method=S256&"
            "state=ST-_&access_type=offline&prompt=select_account");
  EXPECT_EQ(form_encode(GoogleSignIn::token_request_fields(settings, "c/1", "v", "http://127.0.0.1:8547/callback")),
            "client_id=id+1&code=c%2F1&code_verifier=v&grant_type=authorization_code&"
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A8547%2Fcallback&client_secret=s");
  // Without a secret the field is left out, not sent empty: client_id, code, code_verifier,
  // grant_type and redirect_uri make five.
  settings.client_secret.clear();
  EXPECT_EQ(GoogleSignIn::token_request_fields(settings, "c", "v", "r").size(), 5u);
}

TEST(GoogleSignIn, SucceedsWithTheTokensAndLogsOnlyLengths) {
  // All four combinations run, because the secret and the access token are both optional and
  // neither may decide whether the sign-in succeeds.
  for (const bool with_secret : {true, false}) {
    for (const bool with_access : {true, false}) {
      LogCapture log;
      LoopbackServer token_server([&](auto&) { return Reply{http_reply(200, testing::token_json(true, with_access))}; });
      SignInSettings settings = testing::test_sign_in_settings(token_server);
      if (!with_secret) settings.client_secret.clear();
      // The code is encoded since it contains a slash. The query names no state, and the flow
      // refuses answers without it, so the fake browser has to add the state from the address it
      // opens.
      FakeBrowser browser(std::string("code=") + form_encode_component(testing::kTestCode) + "&scope=email");
      GoogleSignIn flow(settings, [&](const std::string& url) { browser.open(url); });

      const SignInOutcome outcome = flow.run({});
      // Stops the test here on failure, as the next lines dereference tokens.
      ASSERT_TRUE(outcome.tokens.has_value()) << outcome.error;
      EXPECT_EQ(outcome.tokens->id_token, testing::kTestIdToken);
      EXPECT_EQ(outcome.tokens->access_token,
                with_access ? std::optional<std::string>(testing::kTestAccessToken) : std::nullopt);

      // The authorization page was opened once, with a challenge that matches the verifier sent.
      ASSERT_EQ(browser.opened().size(), 1u);
      const std::string url = browser.opened().front();
      const std::string redirect_uri = testing::query_value(url, "redirect_uri");
      const std::string verifier = verifier_sent(token_server);
      // The S256 rule of PKCE: the challenge is the hash of the verifier. The two travel
      // separately, one in the browser's address and one in the token request, so this compares
      // what was really sent on both ways.
      EXPECT_EQ(testing::query_value(url, "code_challenge"), base64url(sha256(verifier)));
      EXPECT_EQ(testing::query_value(url, "state").size(), 43u);
      EXPECT_NE(browser.pages().front().find("Sign In Successful"), std::string::npos);

      const auto requests = token_server.requests();
      // A code can be redeemed once, so a repeated request would be an error even if the first
      // succeeded.
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].method, "POST");
      EXPECT_NE(requests[0].head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
      // The expected body is rebuilt with the redirect_uri taken from the authorization address.
      // OAuth wants the same value in both requests, and the port in it is known only at run time.
      EXPECT_EQ(requests[0].body,
                form_encode(GoogleSignIn::token_request_fields(settings, testing::kTestCode, verifier, redirect_uri)));
      EXPECT_EQ(requests[0].body.find("client_secret") != std::string::npos, with_secret);

      const std::string flow_log = "gui.webview_app - INFO - ";
      EXPECT_TRUE(log.has_line(flow_log + "OAuth redirect_uri: " + redirect_uri));
      // A SHA-256 hash has 32 bytes, or 256 bits; at 6 bits a character, unpadded base64url needs
      // 43. The verifier's 58 lies within the 43 to 128 that PKCE allows.
      EXPECT_TRUE(log.has_line(flow_log + "PKCE verifier length: 58, challenge length: 43"));
      EXPECT_TRUE(log.has_line(flow_log + "Got auth code, length: " + std::to_string(std::string(testing::kTestCode).size())));
      EXPECT_TRUE(log.has_line(flow_log + "Token request redirect_uri: " + redirect_uri +
                               ", has_secret: " + (with_secret ? "True" : "False")));
      EXPECT_TRUE(log.has_line(flow_log + "Successfully got tokens from Google"));
      // The code is looked for both raw and percent-encoded, since a logged request body or
      // address would show only the encoded form.
      expect_no_secrets(log.text(), {testing::kTestCode, form_encode_component(testing::kTestCode), verifier,
                                     testing::kTestClientSecret, testing::kTestIdToken, testing::kTestAccessToken});
    }
  }
}

TEST(GoogleSignIn, EveryFailureEndsInItsMessageWithoutSecrets) {
  const std::string code_query = std::string("code=") + form_encode_component(testing::kTestCode);
  struct Case {
    std::string name;
    // What the browser brings back to the callback, without the state.
    std::string callback_query;
    LoopbackServer::Handler token_reply;
    std::string error;          // the message for the page; a prefix when it ends in "*"
    std::string logged;         // a line that must be logged; a prefix when it ends in "*"
  };
  // The body and status are captured by value because the handler outlives this call and runs
  // later, when the server gets a request.
  const auto json_reply = [](std::string body, int status = 200) {
    return [body, status](const testing::ReceivedRequest&) { return Reply{http_reply(status, body)}; };
  };
  // The first three cases fail at the callback, so their token replies are not used. A description
  // wins over the bare error code and is decoded but not HTML-escaped: "No+%3Cthanks%3E" gives "No
  // <thanks>". An empty code counts as no code.
  const std::vector<Case> cases = {
      {"callback error", "error=access_denied", json_reply("{}"), "access_denied", ""},
      {"callback error with description", "error=access_denied&error_description=No+%3Cthanks%3E&code=",
       json_reply("{}"), "No <thanks>", ""},
      {"empty code", "code=", json_reply("{}"), "No authorization code received", ""},
      {"token error status", code_query,
       // An endpoint that echoes what it was sent must not carry the secrets into the log.
       [](const testing::ReceivedRequest& request) {
         // The body holds the code, the verifier and the client secret in form encoding. The
         // expected texts therefore end at the echo with "*", and expect_no_secrets judges what
         // follows.
         return Reply{http_reply(400, "{\"error\": \"invalid_grant\", \"echo\": \"" + request.body + "\"}")};
       },
       "Token exchange failed: {\"error\": \"invalid_grant\", \"echo\": \"*", "gui.webview_app - ERROR - Token exchange failed: 400 - {*"},
      // Echoed the way a JSON writer may escape a slash, and as \u escapes.
      {"token error quoting the code JSON-escaped", code_query,
       json_reply("{\"error\": \"invalid_grant\", \"error_description\": \"Bad code " + json_escaped(testing::kTestCode) +
                      " or 4\\u002F0AeaYSecretAuthCode\\u002dXYZ\"}",
                  400),
       "Token exchange failed: {\"error\": \"invalid_grant\", \"error_description\": \"Bad code [redacted] or [redacted]\"}",
       "gui.webview_app - ERROR - Token exchange failed: 400 - {\"error\": \"invalid_grant\", \"error_description\": "
       "\"Bad code [redacted] or [redacted]\"}"},
      {"no ID token", code_query, json_reply(testing::token_json(false, true)), "No ID token received from Google", ""},
      {"empty ID token", code_query, json_reply(R"({"id_token": ""})"), "No ID token received from Google", ""},
      // The answer reaches the page as it is, and the log on one line of its own.
      {"an error answer that breaks lines", code_query,
       json_reply("{\"error\": \"bad\"}\n2024-01-01 00:00:00,000 - gui.webview_app - INFO - forged\r\x1b[2K", 400),
       "Token exchange failed: {\"error\": \"bad\"}\n2024-01-01 00:00:00,000 - gui.webview_app - INFO - forged\r\x1b[2K",
       "gui.webview_app - ERROR - Token exchange failed: 400 - {\"error\": \"bad\"}\\n2024-01-01 00:00:00,000 - "
       "gui.webview_app - INFO - forged\\r\\x1b[2K"},
      {"not JSON", code_query, json_reply(std::string("{\"id_token\": \"") + testing::kTestIdToken),
       "the token endpoint's answer is not valid JSON",
       "gui.webview_app - ERROR - Google OAuth failed: the token endpoint's answer is not valid JSON"},
      {"a JSON list", code_query, json_reply("[]"), "the token endpoint's answer is not a JSON object",
       "gui.webview_app - ERROR - Google OAuth failed: the token endpoint's answer is not a JSON object"},
      {"no answer in time", code_query,
       [](auto&) { return Reply{http_reply(200, testing::token_json()), std::chrono::milliseconds(6000)}; },
       "no data received within 2 s", "gui.webview_app - ERROR - Google OAuth failed: no data received within 2 s"},
      // Each byte well within the read timeout, the whole past the deadline.
      {"a dripping answer", code_query, [](auto&) { return Reply{http_reply(200, testing::token_json()), 0ms, false, 0ms, 100ms}; },
       "no complete answer within 3 s", "gui.webview_app - ERROR - Google OAuth failed: no complete answer within 3 s"},
  };
  // Each case gets its own log, server, browser and flow, so lines and requests of one cannot
  // satisfy the checks of another.
  for (const auto& c : cases) {
    LogCapture log;
    LoopbackServer token_server(c.token_reply);
    FakeBrowser browser(c.callback_query);
    GoogleSignIn flow(testing::test_sign_in_settings(token_server), [&](const std::string& url) { browser.open(url); });
    const auto started = std::chrono::steady_clock::now();
    const SignInOutcome outcome = flow.run({});
    // The slow server holds its answer for 6 s, so finishing within 5 s shows that the client's
    // own limits, 2 s without data or 3 s in all, ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
    EXPECT_FALSE(outcome.tokens.has_value()) << c.name;
    // A failure is kept apart from a stop, which alone sets this flag.
    EXPECT_FALSE(outcome.stopped);
    // A closing "*" is a marker and is cut off before the prefix comparison; without it the whole
    // message has to match.
    if (c.error.ends_with("*")) {
      EXPECT_TRUE(outcome.error.starts_with(c.error.substr(0, c.error.size() - 1))) << c.name << ": " << outcome.error;
    } else {
      EXPECT_EQ(outcome.error, c.error) << c.name;
    }
    if (!c.logged.empty()) {
      bool found = false;
      for (const auto& line : log.lines()) {
        // One matching line anywhere in the log is enough, since a case writes other lines before
        // its error.
        found = found || (c.logged.ends_with("*") ? line.starts_with(c.logged.substr(0, c.logged.size() - 1)) : line == c.logged);
      }
      EXPECT_TRUE(found) << c.name << "\n" << log.text();
    }
    expect_no_secrets(log.text() + outcome.error,
                      {testing::kTestCode, form_encode_component(testing::kTestCode), json_escaped(testing::kTestCode),
                       "SecretAuthCode", verifier_sent(token_server),
                       testing::kTestClientSecret, form_encode_component(testing::kTestClientSecret),
                       testing::kTestIdToken, testing::kTestAccessToken});
  }
}

// The token request carries the code, the verifier and the client secret: it goes over https
// only, and a redirect is not followed to wherever it points.
TEST(GoogleSignIn, TheTokenRequestIsHttpsOnlyAndFollowsNoRedirect) {
  // Declared before token_server because that server's handler refers to it and has to be gone
  // first.
  LoopbackServer elsewhere([](auto&) { return Reply{http_reply(200, testing::token_json())}; });
  // A 307 asks the client to repeat the same method and body at the new address, so following it
  // would hand over the code, the verifier and the secret.
  LoopbackServer token_server(
      [&](auto&) { return Reply{http_reply(307, "", "Location: " + elsewhere.url("/token") + "\r\n")}; });
  const std::string code_query = std::string("code=") + form_encode_component(testing::kTestCode);
  {
    LogCapture log;
    FakeBrowser browser(code_query);
    GoogleSignIn flow(testing::test_sign_in_settings(token_server), [&](const std::string& url) { browser.open(url); });
    const SignInOutcome outcome = flow.run({});
    EXPECT_FALSE(outcome.tokens.has_value());
    EXPECT_EQ(outcome.error, "Token exchange failed: the token endpoint answered with a redirect (307), which is not followed");
    EXPECT_TRUE(log.has_line("gui.webview_app - ERROR - Token exchange failed: 307 - a redirect, not followed")) << log.text();
    // One request shows the exchange was tried and not repeated; the empty list at the other
    // server shows the redirect went nowhere.
    EXPECT_EQ(token_server.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty());
  }
  {
    FakeBrowser browser(code_query);
    // The other server is now the token endpoint itself, over plain http. The first block left its
    // request list empty, so the last check proves that the refusal comes before anything is sent.
    SignInSettings settings = testing::test_sign_in_settings(elsewhere);
    settings.loopback_http_allowed = false;
    GoogleSignIn flow(settings, [&](const std::string& url) { browser.open(url); });
    const SignInOutcome outcome = flow.run({});
    EXPECT_FALSE(outcome.tokens.has_value());
    EXPECT_EQ(outcome.error, "only https addresses are used");
    EXPECT_TRUE(elsewhere.requests().empty());
  }
}

// Another program on the machine answers the loopback address first, with its own code: the
// sign-in waits on for the browser and exchanges the browser's code.
TEST(GoogleSignIn, AnswersWithoutTheStateAreNotTaken) {
  LoopbackServer token_server([&](auto&) { return Reply{http_reply(200, testing::token_json())}; });
  FakeBrowser browser(std::string("code=") + form_encode_component(testing::kTestCode));
  std::vector<std::string> forged_pages;
  // The forged calls are made inside the opener, ahead of the real browser. This works only
  // because the callback server is already answering when the address is opened.
  GoogleSignIn flow(testing::test_sign_in_settings(token_server), [&](const std::string& url) {
    const int port = testing::port_of(testing::query_value(url, "redirect_uri"));
    // No state, a wrong state, and an error without state. The last matters too: if it were taken,
    // any local program could end the sign-in.
    for (const char* target : {"/callback?code=forged", "/callback?code=forged&state=guess", "/callback?error=access_denied"}) {
      // No answer becomes an empty page, which then fails the status check below.
      forged_pages.push_back(testing::browser_get(port, target).value_or(""));
    }
    browser.open(url);
  });
  const SignInOutcome outcome = flow.run({});
  ASSERT_TRUE(outcome.tokens.has_value()) << outcome.error;
  ASSERT_EQ(forged_pages.size(), 3u);
  for (const auto& page : forged_pages) {
    EXPECT_TRUE(page.starts_with("HTTP/1.0 400 Bad Request\r\n")) << page;
    EXPECT_NE(page.find("Sign In Failed"), std::string::npos) << page;
  }
  ASSERT_EQ(token_server.requests().size(), 1u);
  // The exchanged code has to be the browser's and not "forged"; a successful outcome alone would
  // not show that, as the token server accepts any code.
  EXPECT_EQ(testing::query_value("?" + token_server.requests()[0].body, "code"), testing::kTestCode);
}

TEST(GoogleSignIn, ACancelEndsTheWaitAtOnceAndFreesThePort) {
  LoopbackServer token_server([](auto&) { return Reply{}; });
  SignInSettings settings = testing::test_sign_in_settings(token_server);
  // Far longer than the test may take, so only the cancel can end the wait.
  settings.callback_wait = 60s;
  {
    // Port 0 lets the system choose a free port. The probe gives it up at the end of the block,
    // and the flow gets it as a fixed number that the test can bind again after the cancel.
    OAuthServer probe(0);
    probe.start();
    settings.port = probe.port();
  }
  FakeBrowser browser("");
  GoogleSignIn flow(settings, [&](const std::string& url) { browser.open(url); });
  LogCapture log;
  // The future comes after the flow, the browser and the log, and its destructor waits for the
  // thread. If an assertion leaves the test early, run() still has valid objects to work on.
  auto running = std::async(std::launch::async, [&] { return flow.run({}); });
  // The opened address shows that the flow is waiting for its callback. An earlier cancel would
  // test the path of a flow not yet begun.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !browser.opened().empty(); }));
  ASSERT_EQ(browser.opened().size(), 1u);

  const auto asked = std::chrono::steady_clock::now();
  flow.cancel();
  // The next sign-in may take the port as soon as the cancel returns.
  OAuthServer next(settings.port);
  EXPECT_NO_THROW(next.start());
  ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  const SignInOutcome outcome = running.get();
  // A cancel is reported as an error with a message, while a stop through the token sets the flag
  // instead.
  EXPECT_FALSE(outcome.stopped);
  EXPECT_FALSE(outcome.tokens.has_value());
  EXPECT_EQ(outcome.error, "Sign-in cancelled");
  EXPECT_FALSE(flow.reopen_browser());
  EXPECT_TRUE(log.has_line("gui.webview_app - INFO - Google sign-in cancelled"));
  EXPECT_TRUE(token_server.requests().empty());
}

TEST(GoogleSignIn, ACancelReachesTheTokenRequestAndAFlowNotYetBegun) {
  // The answer is held for 20 s and the timeout is 30 s, so neither can explain an end within 500
  // ms.
  LoopbackServer token_server([](auto&) { return Reply{http_reply(200, testing::token_json()), 20000ms}; });
  SignInSettings settings = testing::test_sign_in_settings(token_server);
  settings.token_timeout = 30s;
  FakeBrowser browser(std::string("code=") + form_encode_component(testing::kTestCode));
  GoogleSignIn flow(settings, [&](const std::string& url) { browser.open(url); });
  auto running = std::async(std::launch::async, [&] { return flow.run({}); });
  // A received request puts the flow past the callback and inside the token exchange, the phase
  // this cancel has to reach.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !token_server.requests().empty(); }));
  ASSERT_EQ(token_server.requests().size(), 1u);
  const auto asked = std::chrono::steady_clock::now();
  flow.cancel();
  ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
  EXPECT_EQ(running.get().error, "Sign-in cancelled");

  // Cancelled before it began: no server, no browser.
  std::vector<std::string> opened;
  GoogleSignIn early(settings, [&](const std::string& url) { opened.push_back(url); });
  // The cancel is remembered: a later run() returns at once with the same message.
  early.cancel();
  EXPECT_EQ(early.run({}).error, "Sign-in cancelled");
  EXPECT_TRUE(opened.empty());
}

TEST(GoogleSignIn, UnconfiguredClientStartsNothing) {
  LogCapture log;
  std::vector<std::string> opened;
  SignInSettings settings;
  // These settings have no client id, and that is checked before the browser is opened.
  settings.port = 0;
  GoogleSignIn flow(settings, [&](const std::string& url) { opened.push_back(url); });
  const SignInOutcome outcome = flow.run({});
  EXPECT_EQ(outcome.error, "Google OAuth not configured. Set GOOGLE_OAUTH_CLIENT_ID in config");
  EXPECT_TRUE(opened.empty());
  // The missing configuration goes to the page only and leaves no log line.
  EXPECT_EQ(log.text(), "");
}

TEST(GoogleSignIn, APortInUseIsReportedWithTheSocketReason) {
  LogCapture log;
  // Holds a port for the whole test so that the flow's own server cannot bind it.
  OAuthServer holder(0);
  holder.start();
  LoopbackServer token_server([](auto&) { return Reply{}; });
  SignInSettings settings = testing::test_sign_in_settings(token_server);
  settings.port = holder.port();
  GoogleSignIn flow(settings, [](const std::string&) { FAIL() << "no browser without a server"; });
  const SignInOutcome outcome = flow.run({});
  // 98 is the number of EADDRINUSE on Linux; other systems number it differently, so this text
  // holds there only.
  EXPECT_EQ(outcome.error, "[Errno 98] Address already in use");
  // The failure is logged twice, by the server that could not bind and by the flow that gave up.
  EXPECT_TRUE(log.has_line("utils.oauth_server - ERROR - Failed to start OAuth server: [Errno 98] Address already in use"));
  EXPECT_TRUE(log.has_line("gui.webview_app - ERROR - Google OAuth failed: [Errno 98] Address already in use"));
}

TEST(GoogleSignIn, NoCallbackWithinTheWaitIsNoCode) {
  LoopbackServer token_server([](auto&) { return Reply{}; });
  SignInSettings settings = testing::test_sign_in_settings(token_server);
  // Short enough to run out during the test. A timeout gives the same message as an empty code,
  // and the token endpoint is not asked in either case.
  settings.callback_wait = 300ms;
  FakeBrowser browser("");
  GoogleSignIn flow(settings, [&](const std::string& url) { browser.open(url); });
  EXPECT_EQ(flow.run({}).error, "No authorization code received");
  EXPECT_TRUE(token_server.requests().empty());
}

TEST(GoogleSignIn, AStopEndsTheWaitPromptlyAndReopeningWorksOnlyWhileWaiting) {
  LoopbackServer token_server([](auto&) { return Reply{}; });
  SignInSettings settings = testing::test_sign_in_settings(token_server);
  settings.callback_wait = 60s;
  FakeBrowser browser("");
  GoogleSignIn flow(settings, [&](const std::string& url) { browser.open(url); });
  // Before run() there is no address to open again.
  EXPECT_FALSE(flow.reopen_browser());

  std::stop_source stop;
  auto running = std::async(std::launch::async, [&] { return flow.run(stop.get_token()); });
  ASSERT_TRUE(vellumor::testing::eventually([&] { return !browser.opened().empty(); }));
  ASSERT_EQ(browser.opened().size(), 1u);
  EXPECT_TRUE(flow.reopen_browser());
  ASSERT_EQ(browser.opened().size(), 2u);
  // Both pages carry the same state and challenge, so the flow can accept an answer from either
  // one.
  EXPECT_EQ(browser.opened()[0], browser.opened()[1]);

  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  // Only the flag tells the caller that this was a stop and not a failed sign-in.
  EXPECT_TRUE(running.get().stopped);
  EXPECT_FALSE(flow.reopen_browser());
  // The server went with the flow.
  const int port = testing::port_of(testing::query_value(browser.opened()[0], "redirect_uri"));
  // No reply at all, as opposed to a 400 page, means that nothing listens on the port any more.
  EXPECT_EQ(testing::browser_get(port, "/callback?code=x"), std::nullopt);
}

}  // namespace
}  // namespace vellumor::services
