#pragma once
// Little-endian reads from a .doc stream held in memory. Every offset of a .doc comes from the
// file itself, so each read is checked against the end of the bytes it reads from.

#include <cstdint>
#include <span>
#include <string>

#include "formats/doc_document.h"

namespace vellumor::formats::doc {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::span<const std::uint8_t> span() const { return bytes_; }

  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  // what names the structure for the user ("piece table") when the read falls outside.
  std::uint8_t u8(std::uint64_t offset, const char* what) const {
    check(offset, 1, what);
    return bytes_[offset];
  }
  std::uint16_t u16(std::uint64_t offset, const char* what) const {
    check(offset, 2, what);
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::uint32_t u32(std::uint64_t offset, const char* what) const {
    check(offset, 4, what);
    return static_cast<std::uint32_t>(bytes_[offset]) | (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }
  Bytes slice(std::uint64_t offset, std::uint64_t length, const char* what) const {
    check(offset, length, what);
    return Bytes(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  }
  // From offset to the end.
  Bytes tail(std::uint64_t offset, const char* what) const {
    check(offset, 0, what);
    return Bytes(bytes_.subspan(static_cast<std::size_t>(offset)));
  }

 private:
  void check(std::uint64_t offset, std::uint64_t length, const char* what) const {
    if (!holds(offset, length)) throw DocError(std::string("not a valid .doc file (its ") + what + " lies outside its stream)");
  }

  std::span<const std::uint8_t> bytes_;
};

}  // namespace vellumor::formats::doc
