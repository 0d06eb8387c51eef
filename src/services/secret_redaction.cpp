#include "services/secret_redaction.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vellumor::services {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `count` hex digits at the start of text, if they are that.
std::optional<int> hex_at(std::string_view text, std::size_t count) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The lengths of the spellings of `wanted` at the start of text: the byte itself, "%XX", "+" for
// a blank, a JSON escape ("\/", "\\", "\"", "\uXXXX" for an ASCII character). Only a backslash
// can have two at one place ("\\" is itself, and also its escape).
struct Spellings {
  std::array<std::size_t, 4> lengths{};
  std::size_t count = 0;
  void add(std::size_t length) { lengths[count++] = length; }
};

Spellings spellings_at(std::string_view text, char wanted) {
  Spellings found;
  if (text.empty()) return found;
  const unsigned char byte = static_cast<unsigned char>(wanted);
  if (text.front() == wanted) found.add(1);
  if (text.front() == '+' && wanted == ' ') found.add(1);
  if (text.front() == '%' && hex_at(text.substr(1), 2) == byte) found.add(3);
  if (text.front() == '\\' && text.size() >= 2) {
    if (text[1] == wanted && (wanted == '/' || wanted == '\\' || wanted == '"')) found.add(2);
    if (text[1] == 'u' && byte < 0x80 && hex_at(text.substr(2), 4) == byte) found.add(6);
  }
  return found;
}

// The length of the secret's occurrence at the start of text, or 0.
std::size_t occurrence_length(std::string_view text, std::string_view secret) {
  if (secret.empty()) return 0;
  const Spellings first = spellings_at(text, secret.front());
  for (std::size_t i = 0; i < first.count; ++i) {
    const std::size_t length = first.lengths[i];
    if (secret.size() == 1) return length;
    if (const std::size_t rest = occurrence_length(text.substr(length), secret.substr(1)); rest > 0) return length + rest;
  }
  return 0;
}

}  // namespace

std::string redact_secrets(std::string_view text, const std::vector<std::string_view>& secrets,
                           std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t longest = 0;
    for (const std::string_view secret : secrets) {
      if (!secret.empty()) longest = std::max(longest, occurrence_length(text.substr(at), secret));
    }
    if (longest > 0) {
      out += replacement;
      at += longest;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace vellumor::services
