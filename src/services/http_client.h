#pragma once
// HTTP(S) requests over libcurl for the online services: certificates always verified, https only
// (redirects included; plain http to a loopback address when a test asks), a bounded number of
// redirects or none, a connect timeout, a read timeout that limits each wait for data, a deadline
// for the whole exchange, a limit on the body, and a stop token that aborts the transfer at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor::services {

enum class HttpFailure {
  // The request never got an answer it could use: the name does not resolve, the connection is
  // refused or times out, TLS or the certificate fails, too many redirects, an address of
  // another kind (plain http included), or an HTTP error status when the request asked to fail
  // on one.
  cannot_send,
  // The exchange broke off after the request went out: no answer or no more data within the
  // read timeout, no whole answer by the deadline, the connection broke, the body ended early, a
  // body over its limit.
  transfer,
  // The stop token stopped it.
  stopped,
};

class HttpError : public std::runtime_error {
 public:
  HttpError(HttpFailure kind, const std::string& reason) : std::runtime_error(reason), kind_(kind) {}
  HttpFailure kind() const { return kind_; }

 private:
  HttpFailure kind_;
};

struct HttpRequest {
  std::string url;
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> post_body;  // sent as a POST when present
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds read_timeout{30000};
  // The whole exchange, from resolving the name to the body's last byte and redirects included:
  // the read timeout alone lets a server that drips its answer hold the request for as long as
  // it keeps dripping.
  std::chrono::milliseconds deadline{std::chrono::minutes(5)};
  // 0 follows none: a redirect is then the answer, with its status.
  long max_redirects = 10;
  // The address and every redirect must be https; anything else fails as cannot_send. When set,
  // plain http is taken as well, but only to a loopback address (the tests' stand-in servers).
  bool loopback_http_allowed = false;
  // A final status outside 2xx (after redirects) fails as cannot_send; otherwise the status and
  // body come back to the caller.
  bool fail_on_http_error = true;
  // Largest body, collected in memory or streamed; a longer one, or one announced longer, fails
  // as transfer.
  std::size_t body_limit = 1024 * 1024;
  // Bytes handed to a body sink at most at once; libcurl's default when 0.
  std::size_t block_size = 0;
  std::stop_token stop;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// A block of the body and the length the server announced for it (-1 when it announced none).
// A sink that throws aborts the transfer, and the exception reaches the caller unchanged.
using BodySink = std::function<void(std::string_view block, std::int64_t announced_length)>;

// Whether the address's scheme is https, in any case.
bool is_https_address(std::string_view url);

// Whether a connection's address (as libcurl writes it: "127.0.0.1", "::1") is a loopback one.
bool is_loopback_address(std::string_view address);

// Collects the body in memory. Throws HttpError.
HttpResponse http_request(const HttpRequest& request);

// Streams the body to the sink; returns the final status. Throws HttpError, or what the sink
// threw. A body shorter than its announced length fails as transfer.
long http_request(const HttpRequest& request, const BodySink& sink);

}  // namespace vellumor::services
