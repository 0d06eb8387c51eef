#pragma once
// The loopback end of the sign-in: an HTTP/1.0 server on 127.0.0.1 that the browser comes back
// to with the authorization code (or an error) and the state the authorization request carried.
// It answers every request with a small page until one brings the state back, then takes no
// more connections. Anything on the machine can reach the port, so a request without the state
// is told off and the wait goes on: the browser's own callback may still come. Each server
// keeps its own callback state, so a second server cannot wipe the answer the first is waiting
// for.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace vellumor::services {

struct CallbackResult {
  std::optional<std::string> auth_code;
  std::optional<std::string> error;
};

class OAuthServer {
 public:
  static constexpr std::uint16_t DEFAULT_PORT = 8547;

  // Port 0 takes a free port at start (tests).
  explicit OAuthServer(std::uint16_t port = DEFAULT_PORT);
  ~OAuthServer();
  OAuthServer(const OAuthServer&) = delete;
  OAuthServer& operator=(const OAuthServer&) = delete;

  // The bound port once started, the asked one before.
  std::uint16_t port() const;
  // http://127.0.0.1:{port}/callback
  std::string redirect_uri() const;

  // Clears the callback state, makes a fresh state value, binds (SO_REUSEADDR) and serves on a
  // thread of its own until the callback. Throws std::runtime_error with the socket layer's
  // reason when the port cannot be taken.
  void start();

  // The state value of the current start (43 Base64url characters from 32 random bytes).
  std::string state() const;

  // Waits until a GET with the state has been answered, the time passes or stop stops; then the
  // callback's outcome as it is.
  CallbackResult wait_for_callback(std::chrono::milliseconds timeout = std::chrono::seconds(300),
                                   std::stop_token stop = {});

  // Closes the listening socket and ends the serving thread, which serves nothing afterwards,
  // also when it was waiting for a connection or in the middle of reading one. Harmless twice.
  void stop();

 private:
  struct Connection;
  // What a request is answered with, and the callback's outcome when it was the callback.
  struct Answer {
    std::string bytes;
    std::optional<CallbackResult> callback;
  };
  void serve(platform::UniqueFd listener, int wake);
  // Reads what the connection has sent and answers a complete request; closes the listener when
  // the request is the callback. False once the connection is finished with.
  bool on_readable(Connection& connection, platform::UniqueFd& listener, int wake);
  // For a complete request head, or what the client sent before it stopped.
  Answer answer(const std::string& head) const;
  Answer do_GET(const std::string& target) const;

  std::atomic<std::uint16_t> port_;
  std::mutex server_mutex_;  // start and stop
  // A pipe written once to end the serving thread; both ends live until the thread is joined,
  // so the write never meets a closed pipe.
  platform::UniqueFd wake_read_;
  platform::UniqueFd wake_write_;
  std::thread server_thread_;

  mutable std::mutex state_mutex_;
  std::condition_variable_any state_changed_;
  std::optional<std::string> auth_code_;
  std::optional<std::string> error_;
  bool callback_received_ = false;
  std::string state_;
};

}  // namespace vellumor::services
