#pragma once
// The loopback end of the sign-in: a one-request HTTP/1.0 server on 127.0.0.1 that the browser
// comes back to with the authorization code (or an error), answers with a small page, and then
// closes. Each server keeps its own callback state, so a second server cannot wipe the answer
// the first is waiting for.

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

  // Clears the callback state, binds (SO_REUSEADDR) and serves one request on a thread of its
  // own. Throws std::runtime_error with the socket layer's reason when the port cannot be taken.
  void start();

  // Waits until a GET has been answered, the time passes or stop stops; then the state as it is.
  CallbackResult wait_for_callback(std::chrono::milliseconds timeout = std::chrono::seconds(300),
                                   std::stop_token stop = {});

  // Closes the listening socket and ends the serving thread, which serves nothing afterwards,
  // also when it was waiting for a connection or in the middle of reading one. Harmless twice.
  void stop();

 private:
  void _handle_single_request(platform::UniqueFd listener, int wake);
  void _handle_connection(int client, int wake);
  void do_GET(int client, const std::string& target);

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
};

}  // namespace vellumor::services
