#pragma once
// Stand-ins for the two outside parties of a Google sign-in: the browser, which comes back to
// the loopback redirect with a chosen query, and the token endpoint, a server on 127.0.0.1.

#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "services/form_encoding.h"
#include "services/google_signin.h"

namespace vellumor::testing {

inline constexpr const char* kTestClientId = "1234-test.apps.googleusercontent.com";
inline constexpr const char* kTestClientSecret = "GOCSPX-Test_Secret-0123456789abcdef";
inline constexpr const char* kTestCode = "4/0AeaYSecretAuthCode-XYZ";
inline constexpr const char* kTestIdToken = "eyJhbGciOiJSUzI1NiJ9.id-token-body.signature";
inline constexpr const char* kTestAccessToken = "ya29.access-token-value";

// The query value of name in a URL, decoded.
inline std::string query_value(const std::string& url, const std::string& name) {
  const auto fields = services::parse_query(url.substr(url.find('?') + 1));
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

inline int port_of(const std::string& redirect_uri) {
  const auto colon = redirect_uri.rfind(':');
  return std::stoi(redirect_uri.substr(colon + 1));
}

class FakeBrowser {
 public:
  // The query the browser comes back with, the authorization request's state added as the
  // provider adds it; empty: it never comes back.
  explicit FakeBrowser(std::string callback_query) : callback_query_(std::move(callback_query)) {}

  void open(const std::string& url) {
    {
      std::lock_guard lock(mutex_);
      opened_.push_back(url);
    }
    if (callback_query_.empty()) return;
    const std::string redirect_uri = query_value(url, "redirect_uri");
    const std::string query = callback_query_ + "&state=" + services::form_encode_component(query_value(url, "state"));
    const auto answer = browser_get(port_of(redirect_uri), "/callback?" + query);
    std::lock_guard lock(mutex_);
    pages_.push_back(answer.value_or(""));
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> pages() const {
    std::lock_guard lock(mutex_);
    return pages_;
  }

 private:
  std::string callback_query_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::string> pages_;
};

inline std::string token_json(bool with_id = true, bool with_access = true) {
  std::string body = "{\"expires_in\": 3599, \"token_type\": \"Bearer\"";
  if (with_access) body += std::string(", \"access_token\": \"") + kTestAccessToken + "\"";
  if (with_id) body += std::string(", \"id_token\": \"") + kTestIdToken + "\"";
  return body + "}";
}

// Settings for a sign-in against the stand-ins: a free port, short waits, plain http to them.
inline services::SignInSettings test_sign_in_settings(const LoopbackServer& token_server) {
  services::SignInSettings settings;
  settings.client_id = kTestClientId;
  settings.client_secret = kTestClientSecret;
  settings.token_endpoint = token_server.url("/token");
  settings.port = 0;
  settings.callback_wait = std::chrono::seconds(10);
  settings.token_timeout = std::chrono::seconds(2);
  settings.token_deadline = std::chrono::seconds(3);
  settings.loopback_http_allowed = true;
  return settings;
}

}  // namespace vellumor::testing
