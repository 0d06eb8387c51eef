#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/line_text.h"
#include "support/forging_names.h"

namespace vellumor::text {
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

TEST(LineSafe, NamesThatWouldForgeALineAreEscapedAndOthersKeptAsTheyAre) {
  for (const auto& [what, name, shown] : testing::forging_names()) EXPECT_EQ(line_safe(name), shown) << what;
  // Broken UTF-8 keeps its bytes but those a Latin-1 terminal obeys; a sequence cut short keeps
  // its lead byte and the ASCII after it.
  const std::vector<std::pair<std::string, std::string>> stray = {
      {"\xE2\x80" "a \x80\x9F\xA0\xFF \xED\xA0\x80 \xC0\x8A \xF4\x90\x80\x80",
       "\xE2\\x80" "a \\x80\\x9f\xA0\xFF \xED\xA0\\x80 \xC0\\x8a \xF4\\x90\\x80\\x80"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"", ""},
  };
  for (const auto& [text, shown] : stray) EXPECT_EQ(line_safe(text), shown) << shown;
}

}  // namespace
}  // namespace vellumor::text
