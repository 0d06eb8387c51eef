/*
 * Checks that redact_secrets finds a secret in plain text and in its URL-encoded and JSON-escaped
 * spellings, and leaves near misses as they are.
 */
#include <gtest/gtest.h>

#include "services/secret_redaction.h"

namespace vellumor::services {
namespace {

TEST(SecretRedaction, EverySpellingOfASecretIsReplaced) {
  const std::string code = "4/0Ab-c d";
  const std::pair<std::string, std::string> cases[] = {
      {"as sent: 4/0Ab-c d.", "as sent: [redacted]."},
      {"form-encoded: code=4%2F0Ab-c+d&x", "form-encoded: code=[redacted]&x"},
      {"lower-case escapes: 4%2f0Ab%2dc%20d", "lower-case escapes: [redacted]"},
      {R"(JSON: "4\/0Ab-c d")", R"(JSON: "[redacted]")"},
      {R"(JSON \u escapes: "4\u002F0Ab\u002dc\u0020d")", R"(JSON \u escapes: "[redacted]")"},
      {"twice: 4/0Ab-c d4/0Ab-c d", "twice: [redacted][redacted]"},
      // Not the secret: cut short, or another character in its place.
      {"4/0Ab-c", "4/0Ab-c"},
      {R"(4\\0Ab-c d)", R"(4\\0Ab-c d)"},
      {"4%2G0Ab-c d", "4%2G0Ab-c d"},
      {R"(4\u002)", R"(4\u002)"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(redact_secrets(text, {code}), expected) << text;
}

// The empty secret in the list must be skipped, as it would match at every position. In "xy-xyz"
// the longer secret has to win at the second place: replacing "xy" first would give "*-*z" and
// leave a piece of the other secret.
TEST(SecretRedaction, SeveralSecretsAndEscapedQuotesAndBackslashes) {
  const std::string secret = R"(a"b\c)";
  EXPECT_EQ(redact_secrets(R"(["a\"b\\c", "a%22b%5Cc", "vvv", "a"b\c"])", {secret, "vvv", ""}),
            R"(["[redacted]", "[redacted]", "[redacted]", "[redacted]"])");
  // Where one secret holds another, the longer occurrence goes whole.
  EXPECT_EQ(redact_secrets("xy-xyz", {"xy", "xyz"}, "*"), "*-*");
  EXPECT_EQ(redact_secrets("nothing here", {}), "nothing here");
}

}  // namespace
}  // namespace vellumor::services
