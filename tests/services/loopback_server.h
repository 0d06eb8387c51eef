#pragma once
// A scripted HTTP server on 127.0.0.1 (a free port) for the online services' tests: it answers
// each connection with what the test's handler says, byte for byte, so replies can be slow, cut
// short, malformed or missing. Connections are served one after the other and their number is
// bounded; the server stops with the object. It may listen on another of the machine's addresses
// instead, to stand for a server elsewhere. Also a raw client for the loopback sign-in server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace vellumor::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string head;
  std::string body;
};

struct Reply {
  std::string bytes;                       // sent as they are
  std::chrono::milliseconds delay{0};      // before anything is sent
  bool close_without_reply = false;
  std::chrono::milliseconds hold{0};       // after sending, before the connection is closed
  std::chrono::milliseconds drip{0};       // when set, the body's bytes go one at a time, this far apart
};

// A complete HTTP/1.1 answer that closes its connection.
inline std::string http_reply(int status, const std::string& body, const std::string& extra_headers = "",
                              bool with_length = true) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\n" + extra_headers;
  if (with_length) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return reply + "\r\n" + body;
}

inline sockaddr_in loopback_address(int port, const std::string& host = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) throw std::invalid_argument("not an IPv4 address: " + host);
  return address;
}

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  explicit LoopbackServer(Handler handler, int max_connections = 40, std::string host = "127.0.0.1")
      : handler_(std::move(handler)), max_connections_(max_connections), host_(std::move(host)) {
    listener_ = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback_address(0, host_);
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 16) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("test server cannot make a pipe");
    wake_read_ = platform::UniqueFd(ends[0]);
    wake_write_ = platform::UniqueFd(ends[1]);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackServer() {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_write_.get(), &byte, 1);
    thread_.join();
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://" + host_ + ":" + std::to_string(port_) + path; }

  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // False when the server is being stopped.
  bool wait(int fd, int timeout_ms) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    ::poll(fds, 2, timeout_ms);
    return fds[1].revents == 0;
  }

  void serve() {
    for (int served = 0; served < max_connections_; ++served) {
      if (!wait(listener_.get(), -1)) return;
      platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.is_open()) continue;
      std::optional<ReceivedRequest> request = read_request(client.get());
      if (!request) continue;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
      }
      const Reply reply = handler_(*request);
      if (reply.delay.count() > 0) {
        pollfd stop{wake_read_.get(), POLLIN, 0};
        if (::poll(&stop, 1, static_cast<int>(reply.delay.count())) > 0) return;
      }
      if (!reply.close_without_reply && !send_reply(client.get(), reply)) return;
      if (reply.hold.count() > 0) {
        pollfd stop{wake_read_.get(), POLLIN, 0};
        if (::poll(&stop, 1, static_cast<int>(reply.hold.count())) > 0) return;
      }
      ::shutdown(client.get(), SHUT_WR);
    }
  }

  std::optional<ReceivedRequest> read_request(int client) const {
    std::string data;
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!wait(client, 5000) || !read_some(client, data)) return std::nullopt;
    }
    ReceivedRequest request;
    request.head = data.substr(0, head_end);
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    request.method = line.substr(0, line.find(' '));
    const auto target_start = line.find(' ') + 1;
    request.target = line.substr(target_start, line.find(' ', target_start) - target_start);
    std::size_t length = 0;
    const auto header = lowered(request.head).find("\r\ncontent-length:");
    if (header != std::string::npos) length = std::stoul(request.head.substr(header + 17));
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
      if (!wait(client, 5000) || !read_some(client, request.body)) break;
    }
    return request;
  }

  static bool read_some(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  static std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // False when the server is being stopped.
  bool send_reply(int fd, const Reply& reply) const {
    if (reply.drip.count() == 0) {
      send_all(fd, reply.bytes);
      return true;
    }
    const std::size_t head_end = reply.bytes.find("\r\n\r\n");
    const std::size_t body_start = head_end == std::string::npos ? 0 : head_end + 4;
    if (!send_all(fd, std::string_view(reply.bytes).substr(0, body_start))) return true;  // the client has gone
    for (const char byte : std::string_view(reply.bytes).substr(body_start)) {
      if (!send_all(fd, std::string_view(&byte, 1))) return true;
      pollfd stop{wake_read_.get(), POLLIN, 0};
      if (::poll(&stop, 1, static_cast<int>(reply.drip.count())) > 0) return false;
    }
    return true;
  }

  static bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  Handler handler_;
  int max_connections_;
  std::string host_;
  int port_ = 0;
  platform::UniqueFd listener_;
  platform::UniqueFd wake_read_;
  platform::UniqueFd wake_write_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// Sends the bytes to 127.0.0.1:port and reads until the server closes (5 s at most). Absent
// when the connection is refused.
inline std::optional<std::string> raw_exchange(int port, const std::string& bytes, bool close_after_sending = false) {
  platform::UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback_address(port);
  if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  std::string_view left = bytes;
  while (!left.empty()) {
    const ssize_t sent = ::send(socket_fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  if (close_after_sending) return std::string();
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fds{socket_fd.get(), POLLIN, 0};
    if (::poll(&fds, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t count = ::recv(socket_fd.get(), buffer, sizeof buffer, 0);
    if (count <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  return answer;
}

// A plain GET of the address's path and query, as a browser coming back would send it.
inline std::optional<std::string> browser_get(int port, const std::string& target) {
  return raw_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

}  // namespace vellumor::testing
