/*
 * Frames messages over a stream socket, which keeps no message boundaries of its own. The sender
 * puts a 4-byte length, lowest byte first, before each MessagePack body. The reader gathers
 * whatever arrives in buffer_ and cuts complete messages off its front, so one message may span
 * several reads and one read may hold several messages.
 */
#include "run/worker_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vellumor::worker {

bool send_message(int fd, const Message& message) {
  const std::vector<std::uint8_t> body = Message::to_msgpack(message);
  // Refused before a byte is sent, so the stream stays in step; false therefore also means a
  // message over the limit.
  if (body.size() > kMaxMessageBytes) return false;
  std::string frame(4 + body.size(), '\0');
  const auto size = static_cast<std::uint32_t>(body.size());
  // A body of 300 bytes (0x12C) is announced as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  std::copy(body.begin(), body.end(), frame.begin() + 4);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

MessageReader::Status MessageReader::read_available(int fd, std::vector<Message>& messages) {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Status::open;
    if (n <= 0) {
      if (!cut_messages(messages)) return Status::broken;
      return Status::closed;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    if (!cut_messages(messages)) return Status::broken;
    // A read that did not fill the chunk has drained the socket for now; a full one may have left
    // more.
    if (static_cast<std::size_t>(n) < sizeof chunk) return Status::open;
  }
}

bool MessageReader::cut_messages(std::vector<Message>& messages) {
  std::size_t start = 0;
  while (buffer_.size() - start >= 4) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(buffer_[start + static_cast<std::size_t>(i)]);
    if (size > kMaxMessageBytes) return false;
    if (buffer_.size() - start - 4 < size) break;
    const auto* body = reinterpret_cast<const std::uint8_t*>(buffer_.data() + start + 4);
    Message message = Message::from_msgpack(body, body + size, true, false);
    // Broken is final: buffer_ is not trimmed here, so another read would deliver the messages
    // before this one again.
    if (message.is_discarded()) return false;
    messages.push_back(std::move(message));
    start += 4 + size;
  }
  buffer_.erase(0, start);
  return true;
}

}  // namespace vellumor::worker
