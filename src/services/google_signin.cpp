/*
 * Runs one sign-in on the calling thread: run starts the loopback server, opens the authorization
 * page, waits for the callback, closes the server and lets exchange trade the code for tokens.
 * Other threads may call reopen_browser and cancel meanwhile; mutex_ guards the two fields they
 * share with run, waiting_url_ and listening_. Failures inside exchange are either returned as an
 * outcome or thrown, and run turns what is thrown into an outcome with the secrets taken out.
 */
#include "services/google_signin.h"

#include <nlohmann/json.hpp>

#include "config.h"
#include "core/log.h"
#include "services/http_client.h"
#include "services/log_text.h"
#include "services/pkce.h"
#include "services/secret_redaction.h"
#include "services/utf8.h"

namespace vellumor::services {
namespace {

// The flow belongs to the window's script API object and logs under its name.
log::Logger logger() { return log::get("gui.webview_app"); }

constexpr const char* kNotConfigured = "Google OAuth not configured. Set GOOGLE_OAUTH_CLIENT_ID in config";
constexpr const char* kNoCode = "No authorization code received";
constexpr const char* kNoIdToken = "No ID token received from Google";

// Absent for a missing key and for a value of another type, such as null or a number, so the
// caller needs no separate type check.
std::optional<std::string> text_value(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

SignInSettings default_sign_in_settings() {
  SignInSettings settings;
  settings.client_id = std::string(config::GOOGLE_OAUTH_CLIENT_ID);
  settings.client_secret = std::string(config::GOOGLE_OAUTH_CLIENT_SECRET);
  return settings;
}

GoogleSignIn::GoogleSignIn(SignInSettings settings, OpenBrowser open_browser)
    : settings_(std::move(settings)), open_browser_(std::move(open_browser)) {}

std::string GoogleSignIn::authorization_url(const SignInSettings& settings, const std::string& redirect_uri,
                                            const std::string& code_challenge, const std::string& state) {
  return settings.authorization_endpoint + "?" +
         form_encode({{"client_id", settings.client_id},
                      {"redirect_uri", redirect_uri},
                      {"response_type", "code"},
                      {"scope", "email profile openid"},
                      {"code_challenge", code_challenge},
                      {"code_challenge_method", "S256"},
                      {"state", state},
                      {"access_type", "offline"},
                      {"prompt", "select_account"}});
}

FormFields GoogleSignIn::token_request_fields(const SignInSettings& settings, const std::string& code,
                                              const std::string& code_verifier, const std::string& redirect_uri) {
  FormFields fields{{"client_id", settings.client_id},
                    {"code", code},
                    {"code_verifier", code_verifier},
                    {"grant_type", "authorization_code"},
                    {"redirect_uri", redirect_uri}};
  // Without a configured secret the field is left out altogether, not sent empty.
  if (!settings.client_secret.empty()) fields.emplace_back("client_secret", settings.client_secret);
  return fields;
}

// Copies the address under the lock but opens it after letting go, so a slow opener holds up
// neither run nor cancel. True means that the flow was waiting, even when the opener failed.
bool GoogleSignIn::reopen_browser() {
  std::optional<std::string> url;
  {
    std::lock_guard lock(mutex_);
    url = waiting_url_;
  }
  if (!url) return false;
  try {
    open_browser_(*url);
  } catch (const std::exception& error) {
    logger()->warn("Could not open the browser: " + log_safe(error.what()));
  }
  return true;
}

// Requests the stop before looking at listening_. begin_listening tests and sets under the same
// mutex, so it either sees the stop and leaves the port alone, or has set listening_ in time for
// this wait to notice. cancel_ is never reset, so a later run on this object ends as cancelled
// too. Must not be called from within open_browser_ during run: it would wait for a port that its
// own thread holds.
void GoogleSignIn::cancel() {
  cancel_.request_stop();
  std::unique_lock lock(mutex_);
  port_freed_.wait(lock, [this] { return !listening_; });
}

bool GoogleSignIn::begin_listening() {
  std::lock_guard lock(mutex_);
  if (cancel_.stop_requested()) return false;
  listening_ = true;
  return true;
}

void GoogleSignIn::end_listening() {
  {
    std::lock_guard lock(mutex_);
    listening_ = false;
  }
  port_freed_.notify_all();
}

// The window's stop wins when both have come: the outcome is then marked stopped and its error
// stays empty. Otherwise the cause was cancel.
SignInOutcome GoogleSignIn::ended(std::stop_token stop) const {
  SignInOutcome outcome;
  if (stop.stop_requested()) {
    outcome.stopped = true;
  } else {
    logger()->info("Google sign-in cancelled");
    outcome.error = kSignInCancelled;
  }
  return outcome;
}

void GoogleSignIn::set_waiting_url(std::optional<std::string> url) {
  std::lock_guard lock(mutex_);
  waiting_url_ = std::move(url);
}

// Code and verifier may still be empty when a failure comes early in run.
std::string GoogleSignIn::redacted(const std::string& text, const std::string& code, const std::string& verifier) const {
  return redact_secrets(text, {code, verifier, settings_.client_secret});
}

SignInOutcome GoogleSignIn::run(std::stop_token stop) {
  SignInOutcome outcome;
  if (settings_.client_id.empty()) {
    outcome.error = kNotConfigured;
    return outcome;
  }
  // Every wait below ends on the window's stop and on a cancel from the page alike.
  std::stop_source ending;
  // A stop_callback runs at once when its token has already been stopped, so the check after these
  // two also catches a stop or cancel from before run. ending is declared first because both
  // callbacks refer to it until they are destroyed.
  const std::stop_callback on_stop(stop, [&ending] { ending.request_stop(); });
  const std::stop_callback on_cancel(cancel_.get_token(), [&ending] { ending.request_stop(); });
  if (ending.stop_requested()) return ended(stop);

  // Declared outside the try block so that the handlers can take them out of an error message.
  std::string code;
  std::string verifier;
  // Whatever ends the wait, the page is no longer one to open again.
  struct WaitEnd {
    GoogleSignIn& flow;
    ~WaitEnd() { flow.set_waiting_url(std::nullopt); }
  } wait_end{*this};
  try {
    // Outlives the server because the token request must repeat the same address that the
    // authorization request named.
    std::string redirect_uri;
    {
      // Declared before the server, so the port is reported free only once the server is gone.
      struct PortHeld {
        GoogleSignIn& flow;
        ~PortHeld() { flow.end_listening(); }
      } port_held{*this};
      // A cancel that came first keeps the port free; one that comes later waits for it.
      if (!begin_listening()) return ended(stop);
      OAuthServer server(settings_.port);
      server.start();
      redirect_uri = server.redirect_uri();
      const PkcePair pkce = make_pkce_pair();
      verifier = pkce.verifier;
      logger()->info("OAuth redirect_uri: " + redirect_uri);
      logger()->info("PKCE verifier length: " + std::to_string(pkce.verifier.size()) +
                     ", challenge length: " + std::to_string(pkce.challenge.size()));

      const std::string url = authorization_url(settings_, redirect_uri, pkce.challenge, server.state());
      // Set before the browser is opened, so that reopen_browser works even while the first
      // attempt hangs or after it has failed.
      set_waiting_url(url);
      try {
        open_browser_(url);
      } catch (const std::exception& error) {
        // Not looked at further: the user may still open the page by other means.
        logger()->warn("Could not open the browser: " + log_safe(error.what()));
      }

      const CallbackResult callback = server.wait_for_callback(settings_.callback_wait, ending.get_token());
      server.stop();
      set_waiting_url(std::nullopt);
      // Comes before the callback is looked at: a code that arrived together with a cancel is
      // dropped, not exchanged.
      if (ending.stop_requested()) return ended(stop);
      // An error in the callback takes precedence over a code that came with it.
      if (callback.error && !callback.error->empty()) {
        outcome.error = *callback.error;
        return outcome;
      }
      if (!callback.auth_code || callback.auth_code->empty()) {
        outcome.error = kNoCode;
        return outcome;
      }
      code = *callback.auth_code;
    }
    logger()->info("Got auth code, length: " + std::to_string(code.size()));
    logger()->info("Token request redirect_uri: " + redirect_uri +
                   ", has_secret: " + (settings_.client_secret.empty() ? "False" : "True"));
    // The server's block has ended by now, so the port is free during the token request. A cancel
    // at this stage returns without waiting for the request, which ends through the token passed
    // here.
    return exchange(code, verifier, redirect_uri, ending.get_token());
  } catch (const HttpError& error) {
    // A stopped request surfaces as an exception, but is reported as a stop or a cancel, not
    // logged as a failure.
    if (error.kind() == HttpFailure::stopped) return ended(stop);
    outcome.error = redacted(error.what(), code, verifier);
  } catch (const std::exception& error) {
    outcome.error = redacted(error.what(), code, verifier);
  }
  logger()->error("Google OAuth failed: " + log_safe(outcome.error));
  return outcome;
}

// Returns an outcome for a redirect, an error status or a missing ID token. Transport failures and
// malformed answers are thrown, for run to redact and log.
SignInOutcome GoogleSignIn::exchange(const std::string& code, const std::string& verifier,
                                     const std::string& redirect_uri, std::stop_token stop) {
  HttpRequest request;
  request.url = settings_.token_endpoint;
  request.user_agent = "Vellumor";
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.post_body = form_encode(token_request_fields(settings_, code, verifier, redirect_uri));
  request.connect_timeout = settings_.token_timeout;
  request.read_timeout = settings_.token_timeout;
  request.deadline = settings_.token_deadline;
  // A redirect followed would send the code, the verifier and the client secret on to wherever
  // it points.
  request.max_redirects = 0;
  request.loopback_http_allowed = settings_.loopback_http_allowed;
  // The status is judged below instead, where the endpoint's own error text can go into the
  // message after redaction.
  request.fail_on_http_error = false;
  request.stop = stop;
  const HttpResponse response = http_request(request);

  SignInOutcome outcome;
  // Tested ahead of the general case, which would quote the body: a 302 is reported by its status
  // alone.
  if (response.status >= 300 && response.status < 400) {
    const std::string status = std::to_string(response.status);
    logger()->error("Token exchange failed: " + status + " - a redirect, not followed");
    outcome.error = "Token exchange failed: the token endpoint answered with a redirect (" + status + "), which is not followed";
    return outcome;
  }
  if (response.status < 200 || response.status >= 300) {
    // Throws a fixed text, so none of the unreadable body reaches the log or the outcome.
    if (!is_valid_utf8(response.body)) throw std::runtime_error("the token endpoint's error answer is not valid UTF-8");
    const std::string body = redacted(response.body, code, verifier);
    logger()->error("Token exchange failed: " + std::to_string(response.status) + " - " + log_safe(body));
    outcome.error = "Token exchange failed: " + body;
    return outcome;
  }
  if (!is_valid_utf8(response.body)) throw std::runtime_error("the token endpoint's answer is not valid UTF-8");
  nlohmann::json tokens;
  try {
    tokens = nlohmann::json::parse(response.body);
  } catch (const nlohmann::json::exception&) {
    // The reader's own message quotes the text it stopped at, which may be part of a token.
    throw std::runtime_error("the token endpoint's answer is not valid JSON");
  }
  if (!tokens.is_object()) throw std::runtime_error("the token endpoint's answer is not a JSON object");
  const std::optional<std::string> id_token = text_value(tokens, "id_token");
  // An empty ID token counts as none; the access token below may be absent without failing the
  // sign-in.
  if (!id_token || id_token->empty()) {
    outcome.error = kNoIdToken;
    return outcome;
  }
  logger()->info("Successfully got tokens from Google");
  outcome.tokens = GoogleTokens{*id_token, text_value(tokens, "access_token")};
  return outcome;
}

}  // namespace vellumor::services
