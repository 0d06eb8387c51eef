#include <gtest/gtest.h>

#include <utility>

#include "core/unicode_text.h"

namespace vellumor {
namespace {

TEST(UnicodeText, TrimRemovesEveryUnicodeWhiteSpace) {
  EXPECT_EQ(text::trim("\u00a0\t x y \u2003\n"), "x y");
  EXPECT_EQ(text::trim(" \u00a0 "), "");
  EXPECT_TRUE(text::is_blank("\u00a0\u3000 \r\n"));
  EXPECT_FALSE(text::is_blank(" a "));
  const std::pair<std::string, std::string> ends[] = {
      {"x \u00e9", "x \u00e9"},
      {"\u65e5\u672c\u3000", "\u65e5\u672c"},
      {"\u00e9 \u2003\u00e9\u00a0 \u3000\u00a0", "\u00e9 \u2003\u00e9"},
      {"a \u2003 \u00a0", "a"},
      {"a\xC3", "a\xC3"},              // a broken sequence is no white space
      {"\xE2\x80 \u00a0", "\xE2\x80"},
      {"\x1c a \x1f", "\x1c a \x1f"},  // separators, but not white space
  };
  for (const auto& [input, trimmed] : ends) EXPECT_EQ(text::trim(input), trimmed) << input;
}

TEST(UnicodeText, QuotedLiteral) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Sales", "'Sales'"},
      {"Q&A's", "\"Q&A's\""},
      {"both ' and \"", "'both \\' and \"'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a\\b\tc\nd\re", "'a\\\\b\\tc\\nd\\re'"},
      {"\x01", "'\\x01'"},
      {"\u00a0", "'\\xa0'"},
      {"zero\u200bwidth", "'zero\\u200bwidth'"},
      {"\u2028", "'\\u2028'"},
      {"\U000E0001", "'\\U000e0001'"},
      {"\U0010FFFF", "'\\U0010ffff'"},
      {"Bl\u00e4tter \u65e5\u672c", "'Bl\u00e4tter \u65e5\u672c'"},
      {"", "''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::quoted_literal(c.input), c.expected) << c.input;
  }
}

TEST(UnicodeText, CodePoints) {
  EXPECT_EQ(text::code_point_count("a\u00e9\U0001F600"), 3u);
  EXPECT_EQ(text::truncate_code_points("a\u00e9\U0001F600", 2), "a\u00e9");
  EXPECT_EQ(text::to_lower("\u0130X\u00df"), "i\u0307x\u00df");
}

}  // namespace
}  // namespace vellumor
