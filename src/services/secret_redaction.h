#pragma once
// Takes a sign-in's secrets out of text a server sent back. An endpoint that quotes the request
// it got may write a secret form-encoded ("%2F") or as a JSON string ("\/", "\u002f"), so each
// character of a secret is matched in any of the ways those encodings may write it.

#include <string>
#include <string_view>
#include <vector>

namespace vellumor::services {

// The text with every occurrence of each non-empty secret, however encoded, replaced.
std::string redact_secrets(std::string_view text, const std::vector<std::string_view>& secrets,
                           std::string_view replacement = "[redacted]");

}  // namespace vellumor::services
