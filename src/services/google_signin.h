#pragma once
// Google sign-in for an installed application: OAuth 2.0 authorization code with PKCE (S256) and
// a loopback redirect. Opens the authorization page in the browser, waits for the browser to
// come back with a code and the request's state, and exchanges the code at the token endpoint.
// Nothing secret (code, tokens, verifier, client secret) is logged or put into a failure
// message: only lengths and whether a secret is configured.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "services/form_encoding.h"
#include "services/oauth_server.h"

namespace vellumor::services {

struct SignInSettings {
  // config::GOOGLE_OAUTH_CLIENT_ID and _SECRET by default; the secret may be empty.
  std::string client_id;
  std::string client_secret;
  std::string authorization_endpoint = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string token_endpoint = "https://oauth2.googleapis.com/token";
  std::uint16_t port = OAuthServer::DEFAULT_PORT;
  std::chrono::milliseconds callback_wait{std::chrono::seconds(300)};
  // For connecting and for each wait for data of the token request, and for the whole of it.
  std::chrono::milliseconds token_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds token_deadline{std::chrono::seconds(60)};
  // The token request carries the code, the verifier and the client secret: https only, and no
  // redirect followed. Tests set this for their stand-in token endpoint, plain http on 127.0.0.1.
  bool loopback_http_allowed = false;
};

SignInSettings default_sign_in_settings();

struct GoogleTokens {
  std::string id_token;
  std::optional<std::string> access_token;
};

// The error of a sign-in the page cancelled.
inline constexpr const char* kSignInCancelled = "Sign-in cancelled";

// Exactly one of tokens and error, unless the sign-in was stopped.
struct SignInOutcome {
  std::optional<GoogleTokens> tokens;
  std::string error;
  bool stopped = false;
};

class GoogleSignIn {
 public:
  using OpenBrowser = std::function<void(const std::string& url)>;

  GoogleSignIn(SignInSettings settings, OpenBrowser open_browser);

  // The whole flow on the calling thread. Never throws.
  SignInOutcome run(std::stop_token stop);

  // While the flow waits for the browser, opens the same authorization page again and returns
  // true; false at any other time.
  bool reopen_browser();

  // Ends the flow's wait for the browser or its token request at once, and a flow that has not
  // begun as soon as it begins; the flow then ends with kSignInCancelled. Returns once the
  // loopback port is free for the next sign-in.
  void cancel();

  static std::string authorization_url(const SignInSettings& settings, const std::string& redirect_uri,
                                       const std::string& code_challenge, const std::string& state);
  static FormFields token_request_fields(const SignInSettings& settings, const std::string& code,
                                         const std::string& code_verifier, const std::string& redirect_uri);

 private:
  SignInOutcome exchange(const std::string& code, const std::string& verifier, const std::string& redirect_uri,
                         std::stop_token stop);
  SignInOutcome ended(std::stop_token stop) const;
  void set_waiting_url(std::optional<std::string> url);
  // False when the flow was cancelled before it took the port.
  bool begin_listening();
  void end_listening();
  std::string redacted(const std::string& text, const std::string& code, const std::string& verifier) const;

  SignInSettings settings_;
  OpenBrowser open_browser_;
  std::stop_source cancel_;
  std::mutex mutex_;
  std::condition_variable port_freed_;
  std::optional<std::string> waiting_url_;  // set while waiting for the browser
  bool listening_ = false;                  // while the loopback server holds the port
};

}  // namespace vellumor::services
