#include "services/oauth_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/log.h"
#include "services/form_encoding.h"
#include "services/oauth_pages.h"

namespace vellumor::services {
namespace {

using platform::UniqueFd;

log::Logger logger() { return log::get("utils.oauth_server"); }

// The request line and headers together; a longer head is a malformed request.
constexpr std::size_t kRequestHeadLimit = 64 * 1024;

std::string system_reason(int error_number) {
  return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

void set_close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

UniqueFd accept_connection(int listener) {
#ifdef __linux__
  return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
#else
  UniqueFd client(::accept(listener, nullptr, nullptr));
  if (client.is_open()) set_close_on_exec(client.get());
  return client;
#endif
}

void send_all(int fd, std::string_view data) {
#ifdef MSG_NOSIGNAL
  constexpr int kFlags = MSG_NOSIGNAL;
#else
  constexpr int kFlags = 0;
#endif
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), kFlags);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;  // the browser went away; nothing left to tell it
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// True when fd became readable, false when wake did (or polling failed).
bool wait_readable(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  while (true) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void send_page(int client, std::string_view html) {
  send_all(client, "HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n");
  send_all(client, html);
}

void send_status(int client, int status, std::string_view reason, bool with_body) {
  std::string body;
  if (with_body) {
    body = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Error response</title>\n</head>\n"
           "<body>\n<h1>Error response</h1>\n<p>Error code: " + std::to_string(status) + "</p>\n<p>Message: " +
           html_escape(reason) + ".</p>\n</body>\n</html>\n";
  }
  std::string head = "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason) +
                     "\r\nContent-Type: text/html;charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n";
  send_all(client, head);
  send_all(client, body);
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

bool is_http_version(std::string_view version) {
  if (!version.starts_with("HTTP/")) return false;
  version.remove_prefix(5);
  const std::size_t dot = version.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == version.size()) return false;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i != dot && (version[i] < '0' || version[i] > '9')) return false;
  }
  return true;
}

std::string_view query_of(std::string_view target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string_view query = target.substr(mark + 1);
  return query.substr(0, query.find('#'));
}

// Closing with unread bytes in the receive queue resets the connection, and the browser may
// then drop the page it was sent; read what is left for a moment first.
void close_gracefully(UniqueFd client) {
  ::shutdown(client.get(), SHUT_WR);
  set_non_blocking(client.get());
  char buffer[4096];
  std::size_t drained = 0;
  pollfd fds{client.get(), POLLIN, 0};
  while (drained < kRequestHeadLimit && ::poll(&fds, 1, 100) > 0) {
    const ssize_t count = ::recv(client.get(), buffer, sizeof buffer, 0);
    if (count <= 0) break;
    drained += static_cast<std::size_t>(count);
  }
}

}  // namespace

OAuthServer::OAuthServer(std::uint16_t port) : port_(port) {}

OAuthServer::~OAuthServer() { stop(); }

std::uint16_t OAuthServer::port() const { return port_; }

std::string OAuthServer::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port()) + "/callback"; }

void OAuthServer::start() {
  {
    std::lock_guard lock(state_mutex_);
    auth_code_.reset();
    error_.reset();
    callback_received_ = false;
  }
  stop();
  std::lock_guard lock(server_mutex_);
  try {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (!listener.is_open()) throw std::runtime_error(system_reason(errno));
    set_close_on_exec(listener.get());
    const int on = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
      throw std::runtime_error(system_reason(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error(system_reason(errno));
    }
    if (::listen(listener.get(), 5) != 0) throw std::runtime_error(system_reason(errno));
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    // A connection that goes away between poll and accept must not block the thread.
    set_non_blocking(listener.get());

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error(system_reason(errno));
    wake_read_ = UniqueFd(pipe_ends[0]);
    wake_write_ = UniqueFd(pipe_ends[1]);
    set_close_on_exec(pipe_ends[0]);
    set_close_on_exec(pipe_ends[1]);

    server_thread_ = std::thread([this, listener = std::move(listener), wake = wake_read_.get()]() mutable {
      _handle_single_request(std::move(listener), wake);
    });
  } catch (const std::exception& error) {
    wake_read_.reset();
    wake_write_.reset();
    logger()->error(std::string("Failed to start OAuth server: ") + error.what());
    throw;
  }
  logger()->info("OAuth callback server started on port " + std::to_string(port()));
}

void OAuthServer::stop() {
  std::lock_guard lock(server_mutex_);
  if (wake_write_.is_open()) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake_write_.get(), &byte, 1);
  }
  if (server_thread_.joinable()) server_thread_.join();
  wake_read_.reset();
  wake_write_.reset();
}

CallbackResult OAuthServer::wait_for_callback(std::chrono::milliseconds timeout, std::stop_token stop) {
  std::unique_lock lock(state_mutex_);
  state_changed_.wait_for(lock, stop, timeout, [this] { return callback_received_; });
  return CallbackResult{auth_code_, error_};
}

void OAuthServer::_handle_single_request(UniqueFd listener, int wake) {
  UniqueFd client;
  while (!client.is_open()) {
    if (!wait_readable(listener.get(), wake)) return;
    client = accept_connection(listener.get());
    if (!client.is_open() && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
      return;
    }
  }
  // One request only: from here on the port refuses connections.
  listener.reset();
  try {
    _handle_connection(client.get(), wake);
  } catch (...) {
    // Like the requests themselves, a failure to serve one is not logged.
  }
  close_gracefully(std::move(client));
}

void OAuthServer::_handle_connection(int client, int wake) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
    if (head.size() > kRequestHeadLimit) {
      send_status(client, 400, "Bad request: request head too long", true);
      return;
    }
    if (!wait_readable(client, wake)) return;
    char buffer[4096];
    const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // the end of what the client sends
    head.append(buffer, static_cast<std::size_t>(count));
  }
  // A connection that closes without a request gets no answer.
  if (head.empty()) return;

  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::vector<std::string> words = split_words(line);
  if (words.empty()) return;
  if (words.size() >= 3 && !is_http_version(words.back())) {
    send_status(client, 400, "Bad request version", true);
    return;
  }
  if (words.size() < 2 || words.size() > 3) {
    send_status(client, 400, "Bad request syntax", true);
    return;
  }
  const std::string& method = words[0];
  if (words.size() == 2 && method != "GET") {
    send_status(client, 400, "Bad HTTP/0.9 request type", true);
    return;
  }
  if (method != "GET") {
    send_status(client, 501, "Unsupported method ('" + method + "')", method != "HEAD");
    return;
  }
  do_GET(client, words[1]);
}

void OAuthServer::do_GET(int client, const std::string& target) {
  const auto fields = parse_query(query_of(target));
  const auto code = fields.find("code");
  const auto error = fields.find("error");
  if (code != fields.end()) {
    {
      std::lock_guard lock(state_mutex_);
      auth_code_ = code->second;
      error_.reset();
    }
    send_page(client, success_page());
  } else if (error != fields.end()) {
    const auto description = fields.find("error_description");
    const std::string text = description != fields.end() ? description->second : error->second;
    {
      std::lock_guard lock(state_mutex_);
      error_ = text;
      auth_code_.reset();
    }
    send_page(client, error_page(text));
  } else {
    send_page(client, error_page("No authorization code received"));
  }
  {
    std::lock_guard lock(state_mutex_);
    callback_received_ = true;
  }
  state_changed_.notify_all();
}

}  // namespace vellumor::services
