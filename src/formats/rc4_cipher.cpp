/*
 * Generates a key stream from a 256-byte permutation and XORs it into data in place. Each byte
 * used or skipped advances the same state, so calls must follow the order of the data.
 */
#include "formats/rc4_cipher.h"

#include <utility>

namespace vellumor::xls {

Rc4Cipher::Rc4Cipher(std::span<const std::uint8_t> key) {
  for (std::size_t n = 0; n < state_.size(); ++n) state_[n] = static_cast<std::uint8_t>(n);
  // Returns before the modulo below would divide by zero; the state stays in the order 0 to 255.
  if (key.empty()) return;
  std::uint8_t j = 0;
  for (std::size_t n = 0; n < state_.size(); ++n) {
    j = static_cast<std::uint8_t>(j + state_[n] + key[n % key.size()]);
    std::swap(state_[n], state_[j]);
  }
}

std::uint8_t Rc4Cipher::next() {
  i_ = static_cast<std::uint8_t>(i_ + 1);
  j_ = static_cast<std::uint8_t>(j_ + state_[i_]);
  std::swap(state_[i_], state_[j_]);
  return state_[static_cast<std::uint8_t>(state_[i_] + state_[j_])];
}

void Rc4Cipher::apply(std::span<std::uint8_t> data) {
  for (std::uint8_t& byte : data) byte ^= next();
}

void Rc4Cipher::skip(std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) next();
}

}  // namespace vellumor::xls
