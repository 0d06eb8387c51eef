/*
 * Serves positioned reads from a memory block or an open file through the same `read_at` contract.
 * Both versions return 0 for an offset at or past the end, then cut the count to what remains, so
 * the subtraction cannot wrap. For 10 bytes, offset 8 and a buffer of 4, the count is 2.
 */
#include "formats/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vellumor::formats {

std::size_t MemoryByteSource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (offset >= bytes_.size()) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset));
  std::memcpy(buffer.data(), bytes_.data() + offset, count);
  return count;
}

FileByteSource::FileByteSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {
  if (!in_) throw std::runtime_error("cannot open the file: " + std::string(std::strerror(errno)));
  in_.seekg(0, std::ios::end);
  const auto end = in_.tellg();
  if (end < 0) throw std::runtime_error("cannot read the file's size");
  size_ = static_cast<std::uint64_t>(end);
}

std::size_t FileByteSource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (offset >= size_) return 0;
  // After a short read the stream's fail state is set, and `seekg` would then not move.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(reinterpret_cast<char*>(buffer.data()),
           static_cast<std::streamsize>(std::min<std::uint64_t>(buffer.size(), size_ - offset)));
  if (in_.bad()) throw std::runtime_error("cannot read the file");
  return static_cast<std::size_t>(in_.gcount());
}

}  // namespace vellumor::formats
