#pragma once
// Proof Key for Code Exchange (RFC 7636, method S256) over OpenSSL.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumor::services {

struct PkcePair {
  std::string verifier;   // 43 random bytes, Base64url without padding: 58 characters
  std::string challenge;  // SHA-256 of the verifier's characters, the same encoding: 43 characters
};

// Fresh for every sign-in. Throws std::runtime_error when the random source fails.
PkcePair make_pkce_pair();

// Base64url (RFC 4648, section 5) without the trailing "=".
std::string base64url(std::string_view bytes);

// Bytes from the cryptographically secure random source.
std::string secure_random_bytes(std::size_t count);

// The raw 32-byte digest.
std::string sha256(std::string_view bytes);

}  // namespace vellumor::services
