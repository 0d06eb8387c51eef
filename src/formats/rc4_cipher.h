#pragma once
// RC4, the stream cipher of Office 97-2003 encryption. Only ever used to read old files that
// were protected with it; it protects nothing we write.

#include <array>
#include <cstdint>
#include <span>

namespace vellumor::xls {

class Rc4Cipher {
 public:
  explicit Rc4Cipher(std::span<const std::uint8_t> key);
  // XORs the next bytes of the key stream into data.
  void apply(std::span<std::uint8_t> data);
  // Moves the key stream on without using it.
  void skip(std::size_t count);

 private:
  std::uint8_t next();
  std::array<std::uint8_t, 256> state_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace vellumor::xls
