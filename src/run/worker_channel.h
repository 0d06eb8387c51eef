#pragma once
// The run and its worker processes talk over one local socket in messages: a 4-byte length, then
// a MessagePack object. MessagePack, not JSON text, because paths and log lines are bytes that
// need not be UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellumor::worker {

using Message = nlohmann::json;

// A message larger than this is a broken peer, not a big result.
inline constexpr std::uint32_t kMaxMessageBytes = 64u << 20;

// Blocking send of a whole message; false when the peer is gone. Never raises SIGPIPE.
bool send_message(int fd, const Message& message);

// Collects bytes as they arrive on a non-blocking or blocking descriptor and cuts them into
// messages.
class MessageReader {
 public:
  enum class Status { open, closed, broken };

  // Reads once (what is there, or blocks for some when the descriptor blocks) and appends every
  // complete message. closed: the peer closed its end; broken: a malformed or oversized message.
  Status read_available(int fd, std::vector<Message>& messages);

 private:
  bool cut_messages(std::vector<Message>& messages);

  std::string buffer_;
};

}  // namespace vellumor::worker
