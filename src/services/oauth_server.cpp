/*
 * Waits on a loopback port for the browser's return from an OAuth sign-in and hands the code or
 * error to the caller of wait_for_callback. start draws a new state, opens the listener and a wake
 * pipe, and starts a thread in serve, a poll loop that passes readable connections to on_readable,
 * which has answer and do_GET judge the request. The first GET with the right state ends the
 * listening; other requests are refused and the wait goes on. state_mutex_ guards the state and
 * the result, while server_mutex_ keeps start and stop apart. stop wakes the thread through the
 * pipe and joins it.
 */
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
#include "services/log_text.h"
#include "services/oauth_pages.h"
#include "services/pkce.h"

namespace vellumor::services {
namespace {

using platform::UniqueFd;

log::Logger logger() { return log::get("utils.oauth_server"); }

// The request line and headers together; a longer head is a malformed request.
constexpr std::size_t kRequestHeadLimit = 64 * 1024;
// Connections open at once; a browser opens spare ones ahead of need, and a client that opens
// many and sends nothing must not keep the callback out. The oldest gives way.
constexpr std::size_t kConnectionLimit = 16;
constexpr std::size_t kStateBytes = 32;
constexpr const char* kWrongState = "This answer does not belong to the sign-in in progress";

std::string system_reason(int error_number) {
  return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

// Reads the flags first and adds to them, since setting replaces the whole set.
void set_flag(int fd, int get, int set, int flag) {
  const int flags = ::fcntl(fd, get);
  if (flags < 0 || ::fcntl(fd, set, flags | flag) != 0) throw std::runtime_error(system_reason(errno));
}
void set_close_on_exec(int fd) { set_flag(fd, F_GETFD, F_SETFD, FD_CLOEXEC); }
void set_non_blocking(int fd) { set_flag(fd, F_GETFL, F_SETFL, O_NONBLOCK); }

// A connection ready for the serving loop (close-on-exec, non-blocking), or an error number.
UniqueFd accept_connection(int listener, int& error_number) {
#ifdef __linux__
  // Both flags are set in the accept itself, leaving no moment in which a child process started by
  // another thread could inherit the socket.
  UniqueFd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  error_number = client.is_open() ? 0 : errno;
  return client;
#else
  UniqueFd client(::accept(listener, nullptr, nullptr));
  error_number = client.is_open() ? 0 : errno;
  if (client.is_open()) {
    try {
      set_close_on_exec(client.get());
      set_non_blocking(client.get());
    } catch (const std::exception& error) {
      logger()->warn(std::string("Dropped a connection to the OAuth callback server: ") + error.what());
      client.reset();
      // Reported as "nothing to accept", so serve returns to its poll instead of treating one bad
      // connection as the end of the server.
      error_number = EAGAIN;
    }
  }
  return client;
#endif
}

// The whole of data, waiting for room in the socket together with the wake pipe; false when
// it could not all go.
bool send_all(int fd, std::string_view data, int wake) {
#ifdef MSG_NOSIGNAL
  // Sending to a connection the browser has closed then fails with EPIPE instead of raising
  // SIGPIPE, which would end the process.
  constexpr int kFlags = MSG_NOSIGNAL;
#else
  constexpr int kFlags = 0;
#endif
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), kFlags);
    if (sent >= 0) {
      // send may take only part of the data; the rest goes in the next round.
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      logger()->warn("Could not send the answer of the OAuth callback server: " + system_reason(errno));
      return false;
    }
    // There is no timeout, so a browser that never reads is waited for until stop signals the wake
    // pipe. After EINTR both revents are still 0 and the send is simply tried again.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
      logger()->warn("Could not send the answer of the OAuth callback server: " + system_reason(errno));
      return false;
    }
    if (fds[1].revents != 0) return false;  // stopped
  }
  return true;
}

// No Content-Length is given: an HTTP/1.0 client reads until the end of the stream, which
// on_readable marks by shutting down the sending side.
std::string page_answer(std::string_view html, std::string_view status = "200 OK") {
  return "HTTP/1.0 " + std::string(status) + "\r\nContent-type: text/html\r\n\r\n" + std::string(html);
}

// Without a body only the headers go out, as an answer to HEAD must not carry one.
std::string status_answer(int status, std::string_view reason, bool with_body) {
  std::string body;
  if (with_body) {
    body = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Error response</title>\n</head>\n"
           "<body>\n<h1>Error response</h1>\n<p>Error code: " + std::to_string(status) + "</p>\n<p>Message: " +
           html_escape(reason) + ".</p>\n</body>\n</html>\n";
  }
  return "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/html;charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Runs of blanks yield no empty words, and a blank line yields no words at all.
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

// Takes digits on both sides of one dot: HTTP/1.1 passes, while HTTP/1, HTTP/1. and HTTP/1.1.1 do
// not.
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

// Bare line feeds are accepted as well as CRLF.
bool head_complete(const std::string& head) {
  return head.find("\r\n\r\n") != std::string::npos || head.find("\n\n") != std::string::npos;
}

// "/callback?code=a#x" gives "code=a"; a target without a question mark gives an empty query.
std::string_view query_of(std::string_view target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string_view query = target.substr(mark + 1);
  return query.substr(0, query.find('#'));
}

// Compared in full whatever the first difference, so the time taken tells nothing of the state.
bool same_state(std::string_view given, std::string_view expected) {
  // An empty expected state matches nothing, not even an empty given one.
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace

// One client's progress: its head is gathered until it can be answered, and from then on its input
// is only counted and dropped.
struct OAuthServer::Connection {
  UniqueFd fd;
  std::string head;
  bool answered = false;
  // Read and dropped after the answer: closing with unread bytes in the receive queue resets
  // the connection, and the browser may then drop the page it was sent.
  std::size_t drained = 0;
};

OAuthServer::OAuthServer(std::uint16_t port) : port_(port) {}

// The thread uses this object, so it has to be joined before the members go.
OAuthServer::~OAuthServer() { stop(); }

std::uint16_t OAuthServer::port() const { return port_; }

std::string OAuthServer::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port()) + "/callback"; }

std::string OAuthServer::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

void OAuthServer::start() {
  // Runs before the lock is taken because stop locks server_mutex_ itself.
  stop();
  std::lock_guard lock(server_mutex_);
  try {
    {
      // Cleared before the port opens, so an earlier sign-in's result cannot be taken for this
      // one's and a new callback cannot be wiped.
      std::lock_guard state_lock(state_mutex_);
      auth_code_.reset();
      error_.reset();
      callback_received_ = false;
      state_ = base64url(secure_random_bytes(kStateBytes));
    }
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (!listener.is_open()) throw std::runtime_error(system_reason(errno));
    set_close_on_exec(listener.get());
    const int on = 1;
    // Lets the port be bound again while connections of a previous run are still in TIME_WAIT.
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
    if (::listen(listener.get(), static_cast<int>(kConnectionLimit)) != 0) {
      throw std::runtime_error(system_reason(errno));
    }
    socklen_t length = sizeof address;
    // With port 0 the system picks one, and redirect_uri needs the real number. As port_ is
    // overwritten, a later start asks for that same port again.
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    // A connection that goes away between poll and accept must not block the thread.
    set_non_blocking(listener.get());

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error(system_reason(errno));
    // Both ends get their owners before the calls below, which may throw.
    wake_read_ = UniqueFd(pipe_ends[0]);
    wake_write_ = UniqueFd(pipe_ends[1]);
    set_close_on_exec(pipe_ends[0]);
    set_close_on_exec(pipe_ends[1]);

    // The thread owns the listener but only borrows the pipe's number; wake_read_ keeps it open
    // until stop has joined. Starting the thread is the last step that can fail, so the handler
    // below never has one to join.
    server_thread_ = std::thread([this, listener = std::move(listener), wake = wake_read_.get()]() mutable {
      serve(std::move(listener), wake);
    });
  } catch (const std::exception& error) {
    wake_read_.reset();
    wake_write_.reset();
    logger()->error(std::string("Failed to start OAuth server: ") + error.what());
    throw;
  }
  logger()->info("OAuth callback server started on port " + std::to_string(port()));
}

// May be called repeatedly or without a start. It does not end a wait_for_callback, which has its
// own timeout and stop token.
void OAuthServer::stop() {
  std::lock_guard lock(server_mutex_);
  if (wake_write_.is_open()) {
    // The byte is never read, so the pipe stays readable and wakes both the loop in serve and a
    // send_all in progress.
    const char byte = 0;
    ssize_t written = 0;
    do {
      written = ::write(wake_write_.get(), &byte, 1);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
      // Closing the pipe's write end wakes the thread as well.
      logger()->warn("Cannot write to the OAuth callback server's wake pipe, closing it instead: " +
                     system_reason(errno));
      wake_write_.reset();
    }
  }
  // Joined before the pipe closes, since the thread still polls that descriptor's number.
  if (server_thread_.joinable()) server_thread_.join();
  wake_read_.reset();
  wake_write_.reset();
}

CallbackResult OAuthServer::wait_for_callback(std::chrono::milliseconds timeout, std::stop_token stop) {
  std::unique_lock lock(state_mutex_);
  // Returns at once if the callback came earlier. After a timeout or a stop the fields are copied
  // as they stand, both empty when no callback arrived.
  state_changed_.wait_for(lock, stop, timeout, [this] { return callback_received_; });
  return CallbackResult{auth_code_, error_};
}

void OAuthServer::serve(UniqueFd listener, int wake) {
  std::vector<Connection> connections;
  std::vector<pollfd> fds;
  // Once the callback has closed the listener, the loop goes on until the remaining connections
  // have closed.
  while (listener.is_open() || !connections.empty()) {
    fds.assign({{wake, POLLIN, 0}, {listener.get(), POLLIN, 0}});  // a closed listener (-1) is passed over
    for (const auto& connection : connections) fds.push_back({connection.fd.get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      logger()->error("The OAuth callback server stopped: cannot wait for connections: " + system_reason(errno));
      return;
    }
    if (fds[0].revents != 0) return;

    // Entry i + 2 of fds belongs to connection i, so nothing is added or erased during this loop;
    // finished connections are only closed here and removed after it.
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      if (!on_readable(connections[i], listener, wake)) connections[i].fd.reset();
    }
    std::erase_if(connections, [](const Connection& connection) { return !connection.fd.is_open(); });

    // The listener is tested again because on_readable may have closed it since the poll.
    if (listener.is_open() && fds[1].revents != 0) {
      while (true) {
        int error_number = 0;
        UniqueFd client = accept_connection(listener.get(), error_number);
        if (!client.is_open()) {
          if (error_number == EAGAIN || error_number == EWOULDBLOCK) break;
          // The client left before it was accepted, which says nothing about the next one in the
          // queue.
          if (error_number == EINTR || error_number == ECONNABORTED) continue;
          logger()->error("The OAuth callback server stopped: cannot accept a connection: " +
                          system_reason(error_number));
          return;
        }
        if (connections.size() >= kConnectionLimit) {
          logger()->warn("Closed the oldest of " + std::to_string(kConnectionLimit) +
                         " open connections to the OAuth callback server to take a new one");
          // New connections are added at the end, so the first is the oldest; with 16 open, one
          // goes and the count stays at 16.
          connections.erase(connections.begin());
        }
        Connection accepted;
        accepted.fd = std::move(client);
        connections.push_back(std::move(accepted));
      }
    }
  }
}

// Returns whether to keep the connection; on false serve closes it.
bool OAuthServer::on_readable(Connection& connection, UniqueFd& listener, int wake) {
  char buffer[4096];
  const ssize_t count = ::recv(connection.fd.get(), buffer, sizeof buffer, 0);
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return true;
    logger()->warn("A connection to the OAuth callback server failed: " + system_reason(errno));
    return false;
  }
  // Ends when the client closes its side or 64 KiB have been dropped, so a client that keeps
  // sending cannot hold the connection for good.
  if (connection.answered) {
    connection.drained += static_cast<std::size_t>(count);
    return count > 0 && connection.drained < kRequestHeadLimit;
  }
  // The head can pass its limit by at most one buffer, 4096 bytes, before it is judged.
  connection.head.append(buffer, static_cast<std::size_t>(count));
  // count 0: the client has sent all it will; what it sent is its request.
  if (count > 0 && !head_complete(connection.head) && connection.head.size() <= kRequestHeadLimit) return true;
  // A connection that closes without a request gets no answer.
  if (connection.head.empty()) return false;
  Answer reply;
  try {
    reply = answer(connection.head);
  } catch (const std::exception& error) {
    // The reply stays empty, so this client gets no bytes, but the server goes on.
    logger()->error("Failed to answer a request to the OAuth callback server: " + log_safe(error.what()));
  }
  connection.answered = true;
  connection.head = std::string();
  if (reply.callback) {
    // From here on the port refuses connections.
    listener.reset();
    std::lock_guard lock(state_mutex_);
    auth_code_ = reply.callback->auth_code;
    error_ = reply.callback->error;
  }
  // The result is not needed: the callback counts even when the page could not be delivered.
  send_all(connection.fd.get(), reply.bytes, wake);
  if (reply.callback) {
    {
      // Set only after the page has gone out. A waiter woken earlier could call stop, and the wake
      // pipe would cut send_all short.
      std::lock_guard lock(state_mutex_);
      callback_received_ = true;
    }
    state_changed_.notify_all();
  }
  // Marks the end of the page for the browser while what it still sends can be read and dropped.
  if (::shutdown(connection.fd.get(), SHUT_WR) != 0) {
    logger()->warn("A connection to the OAuth callback server failed: " + system_reason(errno));
    return false;
  }
  // With count 0 the client has already finished sending, so there is nothing left to drain.
  return count > 0;
}

OAuthServer::Answer OAuthServer::answer(const std::string& head) const {
  const auto refused = [](int status, std::string_view reason, bool with_body = true) {
    return Answer{status_answer(status, reason, with_body), std::nullopt};
  };
  // A complete head is accepted even if its last block took it over the limit.
  if (!head_complete(head) && head.size() > kRequestHeadLimit) {
    return refused(400, "Bad request: request head too long");
  }
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::vector<std::string> words = split_words(line);
  // An empty request line gets an empty answer, and the connection ends without a byte sent.
  if (words.empty()) return {};
  // "GET /a b HTTP/1.1" has a good version but four words, so it fails the next test as bad
  // syntax.
  if (words.size() >= 3 && !is_http_version(words.back())) return refused(400, "Bad request version");
  if (words.size() < 2 || words.size() > 3) return refused(400, "Bad request syntax");
  const std::string& method = words[0];
  // Two words are the HTTP/0.9 form, which knows only GET.
  if (words.size() == 2 && method != "GET") return refused(400, "Bad HTTP/0.9 request type");
  if (method != "GET") return refused(501, "Unsupported method ('" + method + "')", method != "HEAD");
  return do_GET(words[1]);
}

// Only the query is examined, not the path. An Answer whose callback is set ends the listening;
// nullopt leaves it open for the real one.
OAuthServer::Answer OAuthServer::do_GET(const std::string& target) const {
  const auto fields = parse_query(query_of(target));
  const auto state = fields.find("state");
  if (state == fields.end() || !same_state(state->second, this->state())) {
    // The query is not logged: it may hold a code meant for someone else.
    logger()->warn(std::string("Ignored a request to the OAuth callback server ") +
                   (state == fields.end() ? "without a state" : "with another state"));
    return {page_answer(error_page(kWrongState), "400 Bad Request"), std::nullopt};
  }
  const auto code = fields.find("code");
  const auto error = fields.find("error");
  // A code wins if the query holds an error as well.
  if (code != fields.end()) return {page_answer(success_page()), CallbackResult{code->second, std::nullopt}};
  if (error != fields.end()) {
    const auto description = fields.find("error_description");
    const std::string text = description != fields.end() ? description->second : error->second;
    return {page_answer(error_page(text)), CallbackResult{std::nullopt, text}};
  }
  // The state was right, so this still counts as the callback: the waiter gets a result with
  // neither code nor error.
  return {page_answer(error_page("No authorization code received")), CallbackResult{}};
}

}  // namespace vellumor::services
