#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "services/log_text.h"

namespace vellumor::services {
namespace {

TEST(LogSafe, ControlCharactersAndBrokenBytesAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text, \"quoted\", C:\\path", "plain text, \"quoted\", C:\\path"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0bel\a del\x7f", 13), "nul\\x00bel\\x07 del\\x7f"},
      // C1 controls (a terminal takes U+009B as the start of a sequence) and the line separators.
      {"\xC2\x9B" "2K \xC2\x85 \xE2\x80\xA8 \xE2\x80\xA9", "\\u009b2K \\u0085 \\u2028 \\u2029"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\x84 \xC2\xA0", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\x84 \xC2\xA0"},
      {"bad \xFF\xC3 end \xE2\x80", "bad \\xff\\xc3 end \\xe2\\x80"},
      {"", ""},
  };
  for (const auto& [text, logged] : cases) EXPECT_EQ(log_safe(text), logged) << logged;
}

}  // namespace
}  // namespace vellumor::services
