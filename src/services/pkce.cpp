/*
 * Makes the verifier and challenge for a sign-in: random bytes become text, that text is hashed,
 * and the same encoder turns the digest into text. Nothing is kept between calls, and an OpenSSL
 * call that does not report success ends in an exception, so no pair is built from unfilled bytes.
 */
#include "services/pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vellumor::services {

std::string base64url(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Goes through unsigned char because a negative char would set the group's upper bits when
  // widened.
  const auto at = [&](std::size_t index) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[index])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += ALPHABET[group >> 18 & 63];
    out += ALPHABET[group >> 12 & 63];
    out += ALPHABET[group >> 6 & 63];
    out += ALPHABET[group & 63];
  }
  // One byte left over gives two characters and two give three, the missing low bits being zero.
  // The single byte 0xFF makes group 0xFF0000, indexes 63 and 48, so "_w".
  const std::size_t left = bytes.size() - i;
  if (left == 1) {
    const unsigned group = at(i) << 16;
    out += ALPHABET[group >> 18 & 63];
    out += ALPHABET[group >> 12 & 63];
  } else if (left == 2) {
    const unsigned group = at(i) << 16 | at(i + 1) << 8;
    out += ALPHABET[group >> 18 & 63];
    out += ALPHABET[group >> 12 & 63];
    out += ALPHABET[group >> 6 & 63];
  }
  return out;
}

std::string secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the secure random source failed");
  }
  return bytes;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

PkcePair make_pkce_pair() {
  PkcePair pair;
  pair.verifier = base64url(secure_random_bytes(43));
  pair.challenge = base64url(sha256(pair.verifier));
  return pair;
}

}  // namespace vellumor::services
